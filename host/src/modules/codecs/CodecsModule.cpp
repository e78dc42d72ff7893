// libcorviahost_codecs.so: DCMTK's JPEG and JPEG-LS decoders, registered in DCMTK's codec list
// (in its data library, shared with the host library) when the host first meets compressed
// pixel data. RLE is DCMTK's data library's own and stays with the host library.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>

#include <mutex>

#include "DicomModules.h"

namespace {

void registerDecoders() {
  static std::once_flag once;
  std::call_once(once, [] {
    DJDecoderRegistration::registerCodecs();
    DJLSDecoderRegistration::registerCodecs();
  });
}

const hostmodules::CodecsModule kModule = {hostmodules::kCodecsModuleVersion, &registerDecoders};

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* CORVIAHOST_CODECS_MODULE_ENTRY() {
  return &kModule;
}
