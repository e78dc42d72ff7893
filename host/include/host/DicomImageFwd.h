#pragma once
// The database's image record is called DicomImage, as DCMTK's image class is. The inline
// namespace gives the record its own link-time name, so the two can never be merged by the
// linker; code still writes plain `DicomImage`. Declare it through this header, never with a
// bare `class DicomImage;`.
inline namespace corvia_host {
class DicomImage;
}
