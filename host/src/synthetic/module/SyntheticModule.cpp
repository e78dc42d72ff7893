// The synthetic studies' writers in libcorviahost_dicom.so, behind their own table
// (SyntheticModule.h).
#include "SyntheticModule.h"
#include "SyntheticModuleParts.h"

namespace {

const hostmodules::SyntheticWriters kWriters{
    hostmodules::kSyntheticWritersVersion, corviadicom::writeSyntheticStudies,
    corviadicom::writeSyntheticSpine, corviadicom::writeSyntheticCTA};

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* CORVIAHOST_SYNTHETIC_WRITERS_ENTRY() {
  return &kWriters;
}
