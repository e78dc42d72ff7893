// libcorviahost_sr.so: the structured reports that carry saved states, read and made with
// DCMTK's dcmsr on the data sets the host library reads and writes (SRAnnotation).
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmsr/dsrdoc.h>

#include "DicomModules.h"

namespace {

// Made on first use: nothing of dcmsr runs while the module is only mapped.
const DSRCodedEntryValue& rootConcept() {
  static const DSRCodedEntryValue value("CORVIA-STATE", "99CORVIA", "Corvia saved state");
  return value;
}
const DSRCodedEntryValue& payloadConcept() {
  static const DSRCodedEntryValue value("CORVIA-PAYLOAD", "99CORVIA", "Payload");
  return value;
}

QString conditionText(const OFCondition& c) {
  return QString::fromLatin1(c.text());
}

bool readPayload(DcmDataset& dataset, QByteArray* payload, int* further, QString* error) {
  payload->clear();
  *further = 0;
  DSRDocument doc;
  const OFCondition c = doc.read(dataset);
  if (c.bad()) {
    *error = conditionText(c);
    return false;
  }
  DSRDocumentTree& tree = doc.getTree();
  if (tree.gotoNamedNode(payloadConcept(), OFTrue, OFTrue) > 0 &&
      tree.getCurrentContentItem().getValueType() == DSRTypes::VT_Text) {
    const OFString& text = tree.getCurrentContentItem().getStringValue();
    *payload = QByteArray(text.c_str(), static_cast<qsizetype>(text.size()));
    while (tree.gotoNextNamedNode(payloadConcept(), OFTrue) > 0) ++*further;
  }
  return true;
}

bool writeDocument(const char* studyUID, const QByteArray& payload, DcmDataset& out,
                   QString* error) {
  DSRDocument doc(DSRTypes::DT_ComprehensiveSR);
  doc.createNewSeriesInStudy(studyUID);
  doc.setManufacturer("Corvia");
  DSRDocumentTree& tree = doc.getTree();
  tree.addContentItem(DSRTypes::RT_isRoot, DSRTypes::VT_Container);
  tree.getCurrentContentItem().setConceptName(rootConcept());
  // A TEXT item cannot be empty: an empty payload is a container without it.
  if (!payload.isEmpty()) {
    tree.addContentItem(DSRTypes::RT_contains, DSRTypes::VT_Text, DSRTypes::AM_belowCurrent);
    tree.getCurrentContentItem().setConceptName(payloadConcept());
    if (tree.getCurrentContentItem()
            .setStringValue(OFString(payload.constData(), size_t(payload.size())), OFFalse)
            .bad()) {
      *error = QStringLiteral("payload not accepted");
      return false;
    }
  }
  const OFCondition c = doc.write(out);
  if (c.bad()) {
    *error = conditionText(c);
    return false;
  }
  return true;
}

const hostmodules::SRModule kModule = {hostmodules::kSRModuleVersion, &readPayload, &writeDocument};

}  // namespace

extern "C" __attribute__((visibility("default"))) const void* CORVIAHOST_SR_MODULE_ENTRY() {
  return &kModule;
}
