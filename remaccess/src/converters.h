#pragma once

// The enumeration converters between the connector's values and the codes the
// resource model stores, and the names those types go by in their reports.

#include "interfaces/persisttypes.h"
#include "interfaces/zellang_conversion.h"
#include "tepi/Consumable.h"
#include "vosk_morvek/IRemAccess.h"

// The names the converted types go by in the converters' reports.
namespace zel::lang {

template <>
struct ConversionTypeName<zel::iface::tepi::Consumable> {
  static constexpr const char* kText = "enum zel::iface::tepi::Consumable";
};
template <>
struct ConversionTypeName<RemAttributeIDEnum> {
  static constexpr const char* kText = "enum RemAttributeIDEnum";
};
template <>
struct ConversionTypeName<RemTonerReplacementLevelEnum> {
  static constexpr const char* kText = "enum RemTonerReplacementLevelEnum";
};
template <>
struct ConversionTypeName<zel::dvcprx::vosk_morvek::TonerLevel> {
  static constexpr const char* kText = "enum zel::dvcprx::vosk_morvek::TonerLevel";
};
template <>
struct ConversionTypeName<RemDeathMensSwitchEnum> {
  static constexpr const char* kText = "enum RemDeathMensSwitchEnum";
};
template <>
struct ConversionTypeName<zel::dvcprx::vosk_morvek::DeathMensSwitchState> {
  static constexpr const char* kText = "enum zel::dvcprx::vosk_morvek::DeathMensSwitchState";
};
template <>
struct ConversionTypeName<RemKoltraDieConfigurationEnum> {
  static constexpr const char* kText = "enum RemKoltraDieConfigurationEnum";
};
template <>
struct ConversionTypeName<zel::dvcprx::vosk_morvek::KoltraDieConfiguration> {
  static constexpr const char* kText = "enum zel::dvcprx::vosk_morvek::KoltraDieConfiguration";
};

}  // namespace zel::lang

// Between the connector's enumerations and the ones the resource model
// stores. Built while the library is loaded, right after the module singleton
// (library.cpp), and only read afterwards.
namespace zel::dvcprx::vosk_morvek {

// Which attribute of the toner-level resource holds a toner's replacement level.
extern const zel::lang::Converter<Consumable, RemAttributeIDEnum> ConsumableConverter;
extern const zel::lang::Converter<RemTonerReplacementLevelEnum, TonerLevel> TonerLevelConverter;
extern const zel::lang::Converter<RemDeathMensSwitchEnum, DeathMensSwitchState>
    DeathMensSwitchConverter;
extern const zel::lang::Converter<RemKoltraDieConfigurationEnum, KoltraDieConfiguration>
    KoltraDieConfigurationConverter;

}  // namespace zel::dvcprx::vosk_morvek
