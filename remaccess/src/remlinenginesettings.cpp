// The engine setting attributes, the fill levels and the calibration dates.

#include <boost/date_time/posix_time/posix_time.hpp>
#include <list>
#include <string>

#include "dynamicdevicesettings.h"
#include "interfaces/persistattributevalue.h"
#include "interfaces/reporting.h"
#include "persistlib/Resource.h"
#include "remlin.h"
#include "remlinunit.h"
#include "resourcereads.h"
#include "resourcewalks.h"

namespace zel::dvcprx::vosk_morvek {
namespace {

using ctlrsvc::persistlib::Resource;
using remlinunit::kSourceName;
using walks::engineSettings;
using walks::fillLevel;

constexpr const char* kOemErrorLocationPath =
    "RES_PRINT_ENGINE/RES_ENGINE_SETTINGS/RES_LIST_OEM_ERROR_LOCATIONS/RES_VALUE";
// The kind the persistence service gives an attribute added for a date text.
constexpr int kDateAttributeKind = 8;

// Every step takes the engine settings resource afresh: no handle is kept
// between the persistence calls.
void writeDate(const char* function, RemAttributeIDEnum id, boost::posix_time::ptime time) {
  // Converted before the first persistence call, so a failing conversion leaves the model
  // untouched. 14:07:09 on 5 March 2021 becomes 20210305T140709, the form readDate parses.
  const std::wstring text = boost::posix_time::to_iso_wstring(time);
  // The attribute may be absent until the first write. It is added with an empty text, which
  // readDate treats like a missing one, so a stop between adding and setting still reads as no
  // date.
  if (!engineSettings().hasAttribute(id)) {
    VM_TRACE2(VM_SITE(function), "Adding attribute");
    const RemAttributeValue initial("");
    engineSettings().addAttribute(id, initial, kDateAttributeKind, false, false);
  }
  VM_TRACE2(VM_SITE(function), "Setting attribute");
  engineSettings().setStdWStringAttribute(id, text, false);
}

// A missing attribute and an empty text both give not_a_date_time. Other text must be in ISO form:
// from_iso_string throws on what it cannot parse, and the exception passes on to the caller.
boost::posix_time::ptime readDate(const char* function, RemAttributeIDEnum id) {
  std::string text;
  if (engineSettings().hasAttribute(id)) {
    VM_TRACE2(VM_SITE(function), "Found attribute");
    text = engineSettings().getStdStringAttribute(id, false);
  }
  if (!text.empty()) {
    VM_TRACE2(VM_SITE(function), "Converting date");
    return boost::posix_time::from_iso_string(text);
  }
  // Callers should test is_not_a_date_time() before calculating with the result.
  VM_TRACE2(VM_SITE(function), "Empty date");
  return boost::posix_time::ptime(boost::posix_time::not_a_date_time);
}

}  // namespace

bool RemLin::getEngineLoggingEnabled() {
  return engineSettings().getBoolAttribute(ATTR_ENGINE_LOGGING_ENABLED, false);
}

int RemLin::getDFDErrorLocation() {
  bool found = false;
  Resource location = Resource::getResourceByPath(kOemErrorLocationPath, found);
  if (!found) {
    return -1;
  }
  const int configured = integerOf(location, ATTR_ID);
  VM_TRACE2(VM_SITE(VM_FUNCTION(RemLin::getDFDErrorLocation)), "Configured OEM error location: %d",
            configured);
  return configured;
}

bool RemLin::getEnvelopeKitInstalled() {
  return engineSettings().getBoolAttribute(ATTR_QUARLINE_ENVELOPEKIT_INSTALLED, false);
}

std::string RemLin::getAutoFirmwareUpgradeBundleName() {
  return engineSettings().getStdStringAttribute(ATTR_AUTO_FW_UPGRADE_BUNDLE_NAME, false);
}

std::list<std::string> RemLin::getEngineSettingsItemIds() {
  std::list<std::string> ids;
  // Held in a local because begin() and end() must come from the same list object. An empty list
  // gives an empty result, and repeated identifiers are kept.
  Resource items = walks::engineSettingsItemList();
  for (auto item = items.begin(); item != items.end(); ++item) {
    ids.push_back(item->getStdStringAttribute(ATTR_ID_STRING, false));
  }
  return ids;
}

// The height is stored as it comes, with no range applied; the same holds for the percentage
// below.
void RemLin::setMaxFillHeight(int height) {
  const RemAttributeValue value(height);
  fillLevel().setAttribute(ATTR_MAX_FILL_HEIGHT_VALUE, value, false);
}

int RemLin::getMaxFillHeight() { return integerOf(fillLevel(), ATTR_MAX_FILL_HEIGHT_VALUE); }

void RemLin::setMinFillLevelPercentage(int percentage) {
  const RemAttributeValue value(percentage);
  fillLevel().setAttribute(ATTR_MIN_FILL_LEVEL_PERCENTAGE, value, false);
}

int RemLin::getMinFillLevelPercentage() {
  return integerOf(fillLevel(), ATTR_MIN_FILL_LEVEL_PERCENTAGE);
}

int RemLin::getShiftingOffset() { return integerOf(engineSettings(), ATTR_SET_SHIFTING_OFFSET); }

// The engine gets the offset before the model holds it, so the model never
// holds an offset the engine was not sent.
void RemLin::setShiftingOffset(int offset) {
  requireDynamicDeviceSettings(VM_FUNCTION(RemLin::setShiftingOffset))->setShiftingOffset(offset);
  const RemAttributeValue value(offset);
  engineSettings().setAttribute(ATTR_SET_SHIFTING_OFFSET, value, false);
}

void RemLin::setDateTimeLastShadingCorrection(boost::posix_time::ptime time) {
  writeDate(VM_FUNCTION(RemLin::setDateTimeLastShadingCorrection),
            ATTR_DATE_TIME_LAST_SHADING_CORRECTION, time);
}

boost::posix_time::ptime RemLin::getDateTimeLastShadingCorrection() {
  return readDate(VM_FUNCTION(RemLin::getDateTimeLastShadingCorrection),
                  ATTR_DATE_TIME_LAST_SHADING_CORRECTION);
}

void RemLin::setDateTimeLastAutoGradationAdjustment(boost::posix_time::ptime time) {
  writeDate(VM_FUNCTION(RemLin::setDateTimeLastAutoGradationAdjustment),
            ATTR_DATE_TIME_LAST_AUTO_GRADATION_ADJUSTMENT, time);
}

boost::posix_time::ptime RemLin::getDateTimeLastAutoGradationAdjustment() {
  return readDate(VM_FUNCTION(RemLin::getDateTimeLastAutoGradationAdjustment),
                  ATTR_DATE_TIME_LAST_AUTO_GRADATION_ADJUSTMENT);
}

bool RemLin::getHighVolumeModeEnabled() {
  return engineSettings().getBoolAttribute(ATTR_HIGH_VOLUME_MODE_ENABLED, false);
}

void RemLin::setHighVolumeModeEnabled(bool enabled) {
  requireDynamicDeviceSettings(VM_FUNCTION(RemLin::setHighVolumeModeEnabled))
      ->setHighVolumeMode(enabled);
  engineSettings().setBoolAttribute(ATTR_HIGH_VOLUME_MODE_ENABLED, enabled, false);
}

bool RemLin::getLongSheetsSupported() {
  return engineSettings().getBoolAttribute(ATTR_LONG_SHEETS_SUPPORTED, false);
}

// Written to the model only, so unlike the high volume mode it works without a sink.
void RemLin::setLongSheetsSupported(bool supported) {
  engineSettings().setBoolAttribute(ATTR_LONG_SHEETS_SUPPORTED, supported, false);
}

}  // namespace zel::dvcprx::vosk_morvek
