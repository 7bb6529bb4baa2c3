// The toner replacement levels, the dead-man's switch and the finisher's die
// configuration: enumerations that pass through the converters.

#include <string>

#include "converters.h"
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
using walks::deathMensSwitch;
using walks::engineSettings;
using walks::tonerLevels;

// The reports of the toner getter and setter.
[[noreturn]] void refuseToner(Consumable toner, const char* function) {
  const std::string name = ToString(toner);
  VM_FATAL(VM_SITE(function), "Unsupported toner: %s", name.c_str());
}

template <typename Named>
[[noreturn]] void refuseUndefinedLevel(Named named, const char* function) {
  const std::string name = ToString(named);
  VM_FATAL(VM_SITE(function), "No toner replacement level defined for %s", name.c_str());
}

// A stored value outside its enumeration has no name: asking for the name
// makes the "Cannot convert" report and ends the operation. A known value
// passes.
template <typename Stored>
void requireKnownStoredValue(Stored stored) {
  ToString(stored);
}

// A stored level the converter lacks ends the operation: with the "Cannot
// convert" report when it has no name, else with the converter's own report.
TonerLevel convertUnknownLevel(RemTonerReplacementLevelEnum stored) {
  requireKnownStoredValue(stored);
  return TonerLevelConverter.convert(stored);
}

// The attribute that holds the toner's replacement level; only toners have one.
RemAttributeIDEnum tonerAttribute(Consumable toner, const char* function) {
  const RemAttributeIDEnum* const attribute = ConsumableConverter.find(toner);
  if (attribute == nullptr) {
    refuseToner(toner, function);
  }
  return *attribute;
}

}  // namespace

TonerLevel RemLin::getReplacementLevel(Consumable toner) {
  const char* const function = VM_FUNCTION(RemLin::getReplacementLevel);
  const RemAttributeIDEnum attribute = tonerAttribute(toner, function);
  Resource levels = tonerLevels();
  if (!levels.hasAttribute(attribute)) {
    refuseUndefinedLevel(toner, function);
  }
  const auto stored = static_cast<RemTonerReplacementLevelEnum>(integerOf(levels, attribute));
  const TonerLevel* const level = TonerLevelConverter.find(stored);
  if (level == nullptr) {
    return convertUnknownLevel(stored);
  }
  return *level;
}

void RemLin::setReplacementLevel(Consumable toner, TonerLevel level) {
  const char* const function = VM_FUNCTION(RemLin::setReplacementLevel);
  const RemAttributeIDEnum attribute = tonerAttribute(toner, function);
  if (!TonerLevelConverter.canRConvert(level)) {
    VM_FATAL(VM_SITE(function), "Unsupported level: %d", static_cast<int>(level));
  }
  const RemTonerReplacementLevelEnum stored = TonerLevelConverter.rconvert(level);
  Resource levels = tonerLevels();
  if (!levels.hasAttribute(attribute)) {
    refuseUndefinedLevel(attribute, function);
  }
  levels.setAttribute(attribute, RemAttributeValue(stored), false);
}

DeathMensSwitchState RemLin::getDeathMensSwitchState() {
  const auto stored =
      static_cast<RemDeathMensSwitchEnum>(integerOf(deathMensSwitch(), ATTR_DEATH_MENS_SWITCH));
  if (!DeathMensSwitchConverter.canConvert(stored)) {
    // As for a toner level: an unknown value reports and ends the operation.
    requireKnownStoredValue(stored);
  }
  return DeathMensSwitchConverter.convert(stored);
}

void RemLin::setDeathMensSwitchState(DeathMensSwitchState state) {
  const char* const function = VM_FUNCTION(RemLin::setDeathMensSwitchState);
  VM_TRACE2(VM_SITE(function), "%s", "");
  if (!DeathMensSwitchConverter.canRConvert(state)) {
    VM_FATAL(VM_SITE(function), "Unsupported deathMensSwitch: %d", static_cast<int>(state));
  }
  const RemDeathMensSwitchEnum stored = DeathMensSwitchConverter.rconvert(state);
  deathMensSwitch().setAttribute(ATTR_DEATH_MENS_SWITCH, RemAttributeValue(stored), false);
}

KoltraDieConfiguration RemLin::getKoltraDieConfiguration() {
  const char* const function = VM_FUNCTION(RemLin::getKoltraDieConfiguration);
  const auto stored = static_cast<RemKoltraDieConfigurationEnum>(
      integerOf(engineSettings(), ATTR_KOLTRA_DIE_CONFIGURATION));
  const bool known = KoltraDieConfigurationConverter.canConvert(stored);
  // A value without a name is traced as its number: naming it would end the operation.
  const std::string name = known ? ToString(stored) : std::to_string(static_cast<int>(stored));
  VM_TRACE2(VM_SITE(function), "Koltra Die configuration: %s", name.c_str());
  if (!known) {
    return KOLTRA_DIE_CONFIGURATION_PUNCH;
  }
  return KoltraDieConfigurationConverter.convert(stored);
}

}  // namespace zel::dvcprx::vosk_morvek
