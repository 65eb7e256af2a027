// The generated middleware types must carry exactly the repository ids,
// alias layers, member layouts, enumerator orders and inheritance that peers
// built from the same IDL expect: all of them travel in IORs, _is_a requests
// and TypeCodes.

#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/DataPortSkel.h>
#include <rtm/idl/ManagerSkel.h>
#include <rtm/idl/OpenRTMSkel.h>
#include <rtm/idl/RTCSkel.h>
#include <rtm/idl/SDOPackageSkel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// The directions that break the "all in" pattern show in the generated
// signatures servants override.
static_assert(std::is_same_v<decltype(&RTC::_impl_PortService::connect),
                             RTC::ReturnCode_t (RTC::_impl_PortService::*)(RTC::ConnectorProfile&)>,
              "PortService::connect takes its profile inout");
static_assert(std::is_same_v<decltype(&RTC::_impl_PortService::notify_connect),
                             RTC::ReturnCode_t (RTC::_impl_PortService::*)(RTC::ConnectorProfile&)>,
              "PortService::notify_connect takes its profile inout");
static_assert(std::is_same_v<decltype(&OpenRTM::_impl_OutPortCdr::get),
                             OpenRTM::PortStatus (OpenRTM::_impl_OutPortCdr::*)(OpenRTM::CdrData_out)>,
              "OutPortCdr::get returns its data as an out parameter");
static_assert(std::is_same_v<decltype(&OpenRTM::_impl_InPortCdr::put),
                             OpenRTM::PortStatus (OpenRTM::_impl_InPortCdr::*)(const OpenRTM::CdrData&)>,
              "InPortCdr::put takes its data in");

// A TypeCode as a short text: the repository id of a named type, the IDL
// spelling of a basic type, and "sequence<...>" for an anonymous sequence.
std::string describe(CORBA::TypeCode_ptr tc)
{
  switch (tc->kind()) {
  case CORBA::tk_short: return "short";
  case CORBA::tk_long: return "long";
  case CORBA::tk_ushort: return "unsigned short";
  case CORBA::tk_ulong: return "unsigned long";
  case CORBA::tk_float: return "float";
  case CORBA::tk_double: return "double";
  case CORBA::tk_boolean: return "boolean";
  case CORBA::tk_char: return "char";
  case CORBA::tk_wchar: return "wchar";
  case CORBA::tk_octet: return "octet";
  case CORBA::tk_any: return "any";
  case CORBA::tk_TypeCode: return "TypeCode";
  case CORBA::tk_string: return "string";
  case CORBA::tk_wstring: return "wstring";
  case CORBA::tk_sequence: {
    CORBA::TypeCode_var element = tc->content_type();
    return "sequence<" + describe(element) + ">";
  }
  case CORBA::tk_objref:
  case CORBA::tk_struct:
  case CORBA::tk_union:
  case CORBA::tk_enum:
  case CORBA::tk_alias:
  case CORBA::tk_except:
    return tc->id();
  default:
    return "kind " + std::to_string(static_cast<int>(tc->kind()));
  }
}

struct RepositoryIdCase
{
  const char* expected;
  CORBA::TypeCode_ptr typeCode;
  const char* repoIdConstant;  // interfaces and exceptions only
};

std::vector<RepositoryIdCase> repositoryIdCases()
{
  return {
      // SDOPackage: prefix "org.omg".
      {"IDL:org.omg/SDOPackage/StringList:1.0", SDOPackage::_tc_StringList, nullptr},
      {"IDL:org.omg/SDOPackage/SDOList:1.0", SDOPackage::_tc_SDOList, nullptr},
      {"IDL:org.omg/SDOPackage/OrganizationList:1.0", SDOPackage::_tc_OrganizationList, nullptr},
      {"IDL:org.omg/SDOPackage/UniqueIdentifier:1.0", SDOPackage::_tc_UniqueIdentifier, nullptr},
      {"IDL:org.omg/SDOPackage/NameValue:1.0", SDOPackage::_tc_NameValue, nullptr},
      {"IDL:org.omg/SDOPackage/NVList:1.0", SDOPackage::_tc_NVList, nullptr},
      {"IDL:org.omg/SDOPackage/NumericType:1.0", SDOPackage::_tc_NumericType, nullptr},
      {"IDL:org.omg/SDOPackage/Numeric:1.0", SDOPackage::_tc_Numeric, nullptr},
      {"IDL:org.omg/SDOPackage/EnumerationType:1.0", SDOPackage::_tc_EnumerationType, nullptr},
      {"IDL:org.omg/SDOPackage/RangeType:1.0", SDOPackage::_tc_RangeType, nullptr},
      {"IDL:org.omg/SDOPackage/IntervalType:1.0", SDOPackage::_tc_IntervalType, nullptr},
      {"IDL:org.omg/SDOPackage/ComplexDataType:1.0", SDOPackage::_tc_ComplexDataType, nullptr},
      {"IDL:org.omg/SDOPackage/AllowedValues:1.0", SDOPackage::_tc_AllowedValues, nullptr},
      {"IDL:org.omg/SDOPackage/Parameter:1.0", SDOPackage::_tc_Parameter, nullptr},
      {"IDL:org.omg/SDOPackage/ParameterList:1.0", SDOPackage::_tc_ParameterList, nullptr},
      {"IDL:org.omg/SDOPackage/OrganizationProperty:1.0", SDOPackage::_tc_OrganizationProperty, nullptr},
      {"IDL:org.omg/SDOPackage/DependencyType:1.0", SDOPackage::_tc_DependencyType, nullptr},
      {"IDL:org.omg/SDOPackage/DeviceProfile:1.0", SDOPackage::_tc_DeviceProfile, nullptr},
      {"IDL:org.omg/SDOPackage/ServiceProfile:1.0", SDOPackage::_tc_ServiceProfile, nullptr},
      {"IDL:org.omg/SDOPackage/ServiceProfileList:1.0", SDOPackage::_tc_ServiceProfileList, nullptr},
      {"IDL:org.omg/SDOPackage/ConfigurationSet:1.0", SDOPackage::_tc_ConfigurationSet, nullptr},
      {"IDL:org.omg/SDOPackage/ConfigurationSetList:1.0", SDOPackage::_tc_ConfigurationSetList, nullptr},
      {"IDL:org.omg/SDOPackage/NotAvailable:1.0", SDOPackage::_tc_NotAvailable,
       SDOPackage::NotAvailable::_PD_repoId},
      {"IDL:org.omg/SDOPackage/InterfaceNotImplemented:1.0", SDOPackage::_tc_InterfaceNotImplemented,
       SDOPackage::InterfaceNotImplemented::_PD_repoId},
      {"IDL:org.omg/SDOPackage/InvalidParameter:1.0", SDOPackage::_tc_InvalidParameter,
       SDOPackage::InvalidParameter::_PD_repoId},
      {"IDL:org.omg/SDOPackage/InternalError:1.0", SDOPackage::_tc_InternalError,
       SDOPackage::InternalError::_PD_repoId},
      {"IDL:org.omg/SDOPackage/SDOSystemElement:1.0", SDOPackage::_tc_SDOSystemElement,
       SDOPackage::SDOSystemElement::_PD_repoId},
      {"IDL:org.omg/SDOPackage/SDO:1.0", SDOPackage::_tc_SDO, SDOPackage::SDO::_PD_repoId},
      {"IDL:org.omg/SDOPackage/Configuration:1.0", SDOPackage::_tc_Configuration,
       SDOPackage::Configuration::_PD_repoId},
      {"IDL:org.omg/SDOPackage/Monitoring:1.0", SDOPackage::_tc_Monitoring, SDOPackage::Monitoring::_PD_repoId},
      {"IDL:org.omg/SDOPackage/SDOService:1.0", SDOPackage::_tc_SDOService, SDOPackage::SDOService::_PD_repoId},
      {"IDL:org.omg/SDOPackage/Organization:1.0", SDOPackage::_tc_Organization,
       SDOPackage::Organization::_PD_repoId},

      // RTC in RTC.idl: prefix "omg.org".
      {"IDL:omg.org/RTC/ExecutionContextHandle_t:1.0", RTC::_tc_ExecutionContextHandle_t, nullptr},
      {"IDL:omg.org/RTC/UniqueIdentifier:1.0", RTC::_tc_UniqueIdentifier, nullptr},
      {"IDL:omg.org/RTC/NVList:1.0", RTC::_tc_NVList, nullptr},
      {"IDL:omg.org/RTC/ReturnCode_t:1.0", RTC::_tc_ReturnCode_t, nullptr},
      {"IDL:omg.org/RTC/LifeCycleState:1.0", RTC::_tc_LifeCycleState, nullptr},
      {"IDL:omg.org/RTC/ExecutionContextList:1.0", RTC::_tc_ExecutionContextList, nullptr},
      {"IDL:omg.org/RTC/ComponentAction:1.0", RTC::_tc_ComponentAction, RTC::ComponentAction::_PD_repoId},
      {"IDL:omg.org/RTC/LightweightRTObject:1.0", RTC::_tc_LightweightRTObject,
       RTC::LightweightRTObject::_PD_repoId},
      {"IDL:omg.org/RTC/ExecutionKind:1.0", RTC::_tc_ExecutionKind, nullptr},
      {"IDL:omg.org/RTC/ExecutionContext:1.0", RTC::_tc_ExecutionContext, RTC::ExecutionContext::_PD_repoId},
      {"IDL:omg.org/RTC/DataFlowComponentAction:1.0", RTC::_tc_DataFlowComponentAction,
       RTC::DataFlowComponentAction::_PD_repoId},
      {"IDL:omg.org/RTC/DataFlowComponent:1.0", RTC::_tc_DataFlowComponent, RTC::DataFlowComponent::_PD_repoId},
      {"IDL:omg.org/RTC/Fsm:1.0", RTC::_tc_Fsm, RTC::Fsm::_PD_repoId},
      {"IDL:omg.org/RTC/FsmParticipantAction:1.0", RTC::_tc_FsmParticipantAction,
       RTC::FsmParticipantAction::_PD_repoId},
      {"IDL:omg.org/RTC/FsmParticipant:1.0", RTC::_tc_FsmParticipant, RTC::FsmParticipant::_PD_repoId},
      {"IDL:omg.org/RTC/Mode:1.0", RTC::_tc_Mode, RTC::Mode::_PD_repoId},
      {"IDL:omg.org/RTC/ModeCapable:1.0", RTC::_tc_ModeCapable, RTC::ModeCapable::_PD_repoId},
      {"IDL:omg.org/RTC/MultiModeComponentAction:1.0", RTC::_tc_MultiModeComponentAction,
       RTC::MultiModeComponentAction::_PD_repoId},
      {"IDL:omg.org/RTC/MultiModeObject:1.0", RTC::_tc_MultiModeObject, RTC::MultiModeObject::_PD_repoId},
      {"IDL:omg.org/RTC/PortInterfacePolarity:1.0", RTC::_tc_PortInterfacePolarity, nullptr},
      {"IDL:omg.org/RTC/PortInterfaceProfile:1.0", RTC::_tc_PortInterfaceProfile, nullptr},
      {"IDL:omg.org/RTC/PortInterfaceProfileList:1.0", RTC::_tc_PortInterfaceProfileList, nullptr},
      {"IDL:omg.org/RTC/PortServiceList:1.0", RTC::_tc_PortServiceList, nullptr},
      {"IDL:omg.org/RTC/RTCList:1.0", RTC::_tc_RTCList, nullptr},
      {"IDL:omg.org/RTC/ConnectorProfile:1.0", RTC::_tc_ConnectorProfile, nullptr},
      {"IDL:omg.org/RTC/ConnectorProfileList:1.0", RTC::_tc_ConnectorProfileList, nullptr},
      {"IDL:omg.org/RTC/PortProfile:1.0", RTC::_tc_PortProfile, nullptr},
      {"IDL:omg.org/RTC/PortProfileList:1.0", RTC::_tc_PortProfileList, nullptr},
      {"IDL:omg.org/RTC/ExecutionContextProfile:1.0", RTC::_tc_ExecutionContextProfile, nullptr},
      {"IDL:omg.org/RTC/ExecutionContextProfileList:1.0", RTC::_tc_ExecutionContextProfileList, nullptr},
      {"IDL:omg.org/RTC/FsmObject:1.0", RTC::_tc_FsmObject, RTC::FsmObject::_PD_repoId},
      {"IDL:omg.org/RTC/FsmBehaviorProfile:1.0", RTC::_tc_FsmBehaviorProfile, nullptr},
      {"IDL:omg.org/RTC/FsmBehaviorProfileList:1.0", RTC::_tc_FsmBehaviorProfileList, nullptr},
      {"IDL:omg.org/RTC/FsmProfile:1.0", RTC::_tc_FsmProfile, nullptr},
      {"IDL:omg.org/RTC/FsmService:1.0", RTC::_tc_FsmService, RTC::FsmService::_PD_repoId},
      {"IDL:omg.org/RTC/ComponentProfile:1.0", RTC::_tc_ComponentProfile, nullptr},
      {"IDL:omg.org/RTC/ComponentProfileList:1.0", RTC::_tc_ComponentProfileList, nullptr},
      {"IDL:omg.org/RTC/PortService:1.0", RTC::_tc_PortService, RTC::PortService::_PD_repoId},
      {"IDL:omg.org/RTC/ExecutionContextService:1.0", RTC::_tc_ExecutionContextService,
       RTC::ExecutionContextService::_PD_repoId},
      {"IDL:omg.org/RTC/ExecutionContextServiceList:1.0", RTC::_tc_ExecutionContextServiceList, nullptr},
      {"IDL:omg.org/RTC/RTObject:1.0", RTC::_tc_RTObject, RTC::RTObject::_PD_repoId},

      // OpenRTM in OpenRTM.idl: prefix "openrtm.aist.go.jp".
      {"IDL:openrtm.aist.go.jp/OpenRTM/DataFlowComponent:1.0", OpenRTM::_tc_DataFlowComponent,
       OpenRTM::DataFlowComponent::_PD_repoId},
      {"IDL:openrtm.aist.go.jp/OpenRTM/ExtTrigExecutionContextService:1.0",
       OpenRTM::_tc_ExtTrigExecutionContextService, OpenRTM::ExtTrigExecutionContextService::_PD_repoId},

      // OpenRTM in DataPort.idl: no prefix.
      {"IDL:OpenRTM/PortStatus:1.0", OpenRTM::_tc_PortStatus, nullptr},
      {"IDL:OpenRTM/CdrData:1.0", OpenRTM::_tc_CdrData, nullptr},
      {"IDL:OpenRTM/InPortCdr:1.0", OpenRTM::_tc_InPortCdr, OpenRTM::InPortCdr::_PD_repoId},
      {"IDL:OpenRTM/OutPortCdr:1.0", OpenRTM::_tc_OutPortCdr, OpenRTM::OutPortCdr::_PD_repoId},

      // RTC in BasicDataType.idl: no prefix.
      {"IDL:RTC/Time:1.0", RTC::_tc_Time, nullptr},
      {"IDL:RTC/TimedState:1.0", RTC::_tc_TimedState, nullptr},
      {"IDL:RTC/TimedShort:1.0", RTC::_tc_TimedShort, nullptr},
      {"IDL:RTC/TimedLong:1.0", RTC::_tc_TimedLong, nullptr},
      {"IDL:RTC/TimedUShort:1.0", RTC::_tc_TimedUShort, nullptr},
      {"IDL:RTC/TimedULong:1.0", RTC::_tc_TimedULong, nullptr},
      {"IDL:RTC/TimedFloat:1.0", RTC::_tc_TimedFloat, nullptr},
      {"IDL:RTC/TimedDouble:1.0", RTC::_tc_TimedDouble, nullptr},
      {"IDL:RTC/TimedChar:1.0", RTC::_tc_TimedChar, nullptr},
      {"IDL:RTC/TimedWChar:1.0", RTC::_tc_TimedWChar, nullptr},
      {"IDL:RTC/TimedBoolean:1.0", RTC::_tc_TimedBoolean, nullptr},
      {"IDL:RTC/TimedOctet:1.0", RTC::_tc_TimedOctet, nullptr},
      {"IDL:RTC/TimedString:1.0", RTC::_tc_TimedString, nullptr},
      {"IDL:RTC/TimedWString:1.0", RTC::_tc_TimedWString, nullptr},
      {"IDL:RTC/TimedShortSeq:1.0", RTC::_tc_TimedShortSeq, nullptr},
      {"IDL:RTC/TimedLongSeq:1.0", RTC::_tc_TimedLongSeq, nullptr},
      {"IDL:RTC/TimedUShortSeq:1.0", RTC::_tc_TimedUShortSeq, nullptr},
      {"IDL:RTC/TimedULongSeq:1.0", RTC::_tc_TimedULongSeq, nullptr},
      {"IDL:RTC/TimedFloatSeq:1.0", RTC::_tc_TimedFloatSeq, nullptr},
      {"IDL:RTC/TimedDoubleSeq:1.0", RTC::_tc_TimedDoubleSeq, nullptr},
      {"IDL:RTC/TimedCharSeq:1.0", RTC::_tc_TimedCharSeq, nullptr},
      {"IDL:RTC/TimedWCharSeq:1.0", RTC::_tc_TimedWCharSeq, nullptr},
      {"IDL:RTC/TimedBooleanSeq:1.0", RTC::_tc_TimedBooleanSeq, nullptr},
      {"IDL:RTC/TimedOctetSeq:1.0", RTC::_tc_TimedOctetSeq, nullptr},
      {"IDL:RTC/TimedStringSeq:1.0", RTC::_tc_TimedStringSeq, nullptr},
      {"IDL:RTC/TimedWStringSeq:1.0", RTC::_tc_TimedWStringSeq, nullptr},

      // RTM in Manager.idl: no prefix, whatever its includes declare.
      {"IDL:RTM/NVList:1.0", RTM::_tc_NVList, nullptr},
      {"IDL:RTM/ModuleProfile:1.0", RTM::_tc_ModuleProfile, nullptr},
      {"IDL:RTM/ModuleProfileList:1.0", RTM::_tc_ModuleProfileList, nullptr},
      {"IDL:RTM/ManagerProfile:1.0", RTM::_tc_ManagerProfile, nullptr},
      {"IDL:RTM/ManagerList:1.0", RTM::_tc_ManagerList, nullptr},
      {"IDL:RTM/Manager:1.0", RTM::_tc_Manager, RTM::Manager::_PD_repoId},
  };
}

TEST(IdlRepositoryIds, EveryDeclarationCarriesItsRepositoryId)
{
  for (const RepositoryIdCase& c : repositoryIdCases()) {
    SCOPED_TRACE(c.expected);
    EXPECT_STREQ(c.typeCode->id(), c.expected);
    if (c.repoIdConstant != nullptr) {
      EXPECT_STREQ(c.repoIdConstant, c.expected);
    }
  }
}

// Each typedef is one alias layer with its own id; peers see the whole
// chain inside any TypeCode that uses it.
TEST(IdlRepositoryIds, TypedefsKeepEveryAliasLayer)
{
  struct Case
  {
    CORBA::TypeCode_ptr typeCode;
    std::vector<std::string> layers;
  };
  const std::vector<Case> cases = {
      {RTC::_tc_ExecutionContextHandle_t, {"IDL:omg.org/RTC/ExecutionContextHandle_t:1.0", "long"}},
      {SDOPackage::_tc_UniqueIdentifier, {"IDL:org.omg/SDOPackage/UniqueIdentifier:1.0", "string"}},
      {RTC::_tc_UniqueIdentifier,
       {"IDL:omg.org/RTC/UniqueIdentifier:1.0", "IDL:org.omg/SDOPackage/UniqueIdentifier:1.0", "string"}},
      {SDOPackage::_tc_NVList,
       {"IDL:org.omg/SDOPackage/NVList:1.0", "sequence<IDL:org.omg/SDOPackage/NameValue:1.0>"}},
      {RTC::_tc_NVList,
       {"IDL:omg.org/RTC/NVList:1.0", "IDL:org.omg/SDOPackage/NVList:1.0",
        "sequence<IDL:org.omg/SDOPackage/NameValue:1.0>"}},
      {RTM::_tc_NVList,
       {"IDL:RTM/NVList:1.0", "IDL:org.omg/SDOPackage/NVList:1.0",
        "sequence<IDL:org.omg/SDOPackage/NameValue:1.0>"}},
      {SDOPackage::_tc_StringList, {"IDL:org.omg/SDOPackage/StringList:1.0", "sequence<string>"}},
      {SDOPackage::_tc_SDOList, {"IDL:org.omg/SDOPackage/SDOList:1.0", "sequence<IDL:org.omg/SDOPackage/SDO:1.0>"}},
      {SDOPackage::_tc_OrganizationList,
       {"IDL:org.omg/SDOPackage/OrganizationList:1.0", "sequence<IDL:org.omg/SDOPackage/Organization:1.0>"}},
      {SDOPackage::_tc_ParameterList,
       {"IDL:org.omg/SDOPackage/ParameterList:1.0", "sequence<IDL:org.omg/SDOPackage/Parameter:1.0>"}},
      {SDOPackage::_tc_ServiceProfileList,
       {"IDL:org.omg/SDOPackage/ServiceProfileList:1.0", "sequence<IDL:org.omg/SDOPackage/ServiceProfile:1.0>"}},
      {SDOPackage::_tc_ConfigurationSetList,
       {"IDL:org.omg/SDOPackage/ConfigurationSetList:1.0",
        "sequence<IDL:org.omg/SDOPackage/ConfigurationSet:1.0>"}},
      {RTC::_tc_ExecutionContextList,
       {"IDL:omg.org/RTC/ExecutionContextList:1.0", "sequence<IDL:omg.org/RTC/ExecutionContext:1.0>"}},
      {RTC::_tc_PortInterfaceProfileList,
       {"IDL:omg.org/RTC/PortInterfaceProfileList:1.0", "sequence<IDL:omg.org/RTC/PortInterfaceProfile:1.0>"}},
      {RTC::_tc_PortServiceList, {"IDL:omg.org/RTC/PortServiceList:1.0", "sequence<IDL:omg.org/RTC/PortService:1.0>"}},
      {RTC::_tc_RTCList, {"IDL:omg.org/RTC/RTCList:1.0", "sequence<IDL:omg.org/RTC/RTObject:1.0>"}},
      {RTC::_tc_ConnectorProfileList,
       {"IDL:omg.org/RTC/ConnectorProfileList:1.0", "sequence<IDL:omg.org/RTC/ConnectorProfile:1.0>"}},
      {RTC::_tc_PortProfileList, {"IDL:omg.org/RTC/PortProfileList:1.0", "sequence<IDL:omg.org/RTC/PortProfile:1.0>"}},
      {RTC::_tc_ExecutionContextProfileList,
       {"IDL:omg.org/RTC/ExecutionContextProfileList:1.0",
        "sequence<IDL:omg.org/RTC/ExecutionContextProfile:1.0>"}},
      {RTC::_tc_FsmBehaviorProfileList,
       {"IDL:omg.org/RTC/FsmBehaviorProfileList:1.0", "sequence<IDL:omg.org/RTC/FsmBehaviorProfile:1.0>"}},
      {RTC::_tc_ComponentProfileList,
       {"IDL:omg.org/RTC/ComponentProfileList:1.0", "sequence<IDL:omg.org/RTC/ComponentProfile:1.0>"}},
      {RTC::_tc_ExecutionContextServiceList,
       {"IDL:omg.org/RTC/ExecutionContextServiceList:1.0",
        "sequence<IDL:omg.org/RTC/ExecutionContextService:1.0>"}},
      {OpenRTM::_tc_CdrData, {"IDL:OpenRTM/CdrData:1.0", "sequence<octet>"}},
      {RTM::_tc_ModuleProfileList, {"IDL:RTM/ModuleProfileList:1.0", "sequence<IDL:RTM/ModuleProfile:1.0>"}},
      {RTM::_tc_ManagerList, {"IDL:RTM/ManagerList:1.0", "sequence<IDL:RTM/Manager:1.0>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layers.front());
    std::vector<std::string> layers;
    CORBA::TypeCode_var layer = CORBA::TypeCode::_duplicate(c.typeCode);
    while (layer->kind() == CORBA::tk_alias) {
      layers.push_back(layer->id());
      layer = layer->content_type();
    }
    layers.push_back(describe(layer));
    EXPECT_EQ(layers, c.layers);
  }
}

using Members = std::vector<std::pair<std::string, std::string>>;

Members membersOf(CORBA::TypeCode_ptr tc)
{
  Members members;
  for (CORBA::ULong i = 0; i < tc->member_count(); ++i) {
    CORBA::TypeCode_var type = tc->member_type(i);
    members.emplace_back(tc->member_name(i), describe(type));
  }
  return members;
}

// Member order, names and types of every struct, union and exception; they
// fix the CDR layout and show in TypeCodes.
TEST(IdlRepositoryIds, StructsUnionsAndExceptionsKeepTheirMembers)
{
  const std::string nvList = "IDL:omg.org/RTC/NVList:1.0";
  const std::string sdoNVList = "IDL:org.omg/SDOPackage/NVList:1.0";
  const std::string numeric = "IDL:org.omg/SDOPackage/Numeric:1.0";
  const std::string rtObject = "IDL:omg.org/RTC/RTObject:1.0";
  const std::string time = "IDL:RTC/Time:1.0";
  const Members description = {{"description", "string"}};
  struct Case
  {
    CORBA::TypeCode_ptr typeCode;
    Members members;
  };
  const std::vector<Case> cases = {
      {SDOPackage::_tc_NameValue, {{"name", "string"}, {"value", "any"}}},
      {SDOPackage::_tc_Numeric,
       {{"short_value", "short"}, {"long_value", "long"}, {"float_value", "float"}, {"double_value", "double"}}},
      {SDOPackage::_tc_EnumerationType, {{"enumerated_values", "IDL:org.omg/SDOPackage/StringList:1.0"}}},
      {SDOPackage::_tc_RangeType,
       {{"min", numeric}, {"max", numeric}, {"min_inclusive", "boolean"}, {"max_inclusive", "boolean"}}},
      {SDOPackage::_tc_IntervalType,
       {{"min", numeric},
        {"max", numeric},
        {"min_inclusive", "boolean"},
        {"max_inclusive", "boolean"},
        {"step", numeric}}},
      {SDOPackage::_tc_AllowedValues,
       {{"allowed_enum", "IDL:org.omg/SDOPackage/EnumerationType:1.0"},
        {"allowed_interval", "IDL:org.omg/SDOPackage/IntervalType:1.0"},
        {"allowed_range", "IDL:org.omg/SDOPackage/RangeType:1.0"}}},
      {SDOPackage::_tc_Parameter,
       {{"name", "string"}, {"type", "TypeCode"}, {"allowed_values", "IDL:org.omg/SDOPackage/AllowedValues:1.0"}}},
      {SDOPackage::_tc_OrganizationProperty, {{"properties", sdoNVList}}},
      {SDOPackage::_tc_DeviceProfile,
       {{"device_type", "string"},
        {"manufacturer", "string"},
        {"model", "string"},
        {"version", "string"},
        {"properties", sdoNVList}}},
      {SDOPackage::_tc_ServiceProfile,
       {{"id", "string"},
        {"interface_type", "string"},
        {"properties", sdoNVList},
        {"service", "IDL:org.omg/SDOPackage/SDOService:1.0"}}},
      {SDOPackage::_tc_ConfigurationSet,
       {{"id", "string"}, {"description", "string"}, {"configuration_data", sdoNVList}}},
      {SDOPackage::_tc_NotAvailable, description},
      {SDOPackage::_tc_InterfaceNotImplemented, description},
      {SDOPackage::_tc_InvalidParameter, description},
      {SDOPackage::_tc_InternalError, description},

      {RTC::_tc_PortInterfaceProfile,
       {{"instance_name", "string"},
        {"type_name", "string"},
        {"polarity", "IDL:omg.org/RTC/PortInterfacePolarity:1.0"}}},
      {RTC::_tc_ConnectorProfile,
       {{"name", "string"},
        {"connector_id", "IDL:omg.org/RTC/UniqueIdentifier:1.0"},
        {"ports", "IDL:omg.org/RTC/PortServiceList:1.0"},
        {"properties", nvList}}},
      {RTC::_tc_PortProfile,
       {{"name", "string"},
        {"interfaces", "IDL:omg.org/RTC/PortInterfaceProfileList:1.0"},
        {"port_ref", "IDL:omg.org/RTC/PortService:1.0"},
        {"connector_profiles", "IDL:omg.org/RTC/ConnectorProfileList:1.0"},
        {"owner", rtObject},
        {"properties", nvList}}},
      {RTC::_tc_ExecutionContextProfile,
       {{"kind", "IDL:omg.org/RTC/ExecutionKind:1.0"},
        {"rate", "double"},
        {"owner", rtObject},
        {"participants", "IDL:omg.org/RTC/RTCList:1.0"},
        {"properties", nvList}}},
      {RTC::_tc_FsmBehaviorProfile,
       {{"action_component", "IDL:omg.org/RTC/FsmParticipantAction:1.0"},
        {"id", "IDL:omg.org/RTC/UniqueIdentifier:1.0"}}},
      {RTC::_tc_FsmProfile, {{"behavior_profiles", "IDL:omg.org/RTC/FsmBehaviorProfileList:1.0"}}},
      {RTC::_tc_ComponentProfile,
       {{"instance_name", "string"},
        {"type_name", "string"},
        {"description", "string"},
        {"version", "string"},
        {"vendor", "string"},
        {"category", "string"},
        {"port_profiles", "IDL:omg.org/RTC/PortProfileList:1.0"},
        {"parent", rtObject},
        {"properties", nvList}}},

      {RTM::_tc_ModuleProfile, {{"properties", "IDL:RTM/NVList:1.0"}}},
      {RTM::_tc_ManagerProfile, {{"properties", "IDL:RTM/NVList:1.0"}}},

      {RTC::_tc_Time, {{"sec", "unsigned long"}, {"nsec", "unsigned long"}}},
      {RTC::_tc_TimedState, {{"tm", time}, {"data", "short"}}},
      {RTC::_tc_TimedShort, {{"tm", time}, {"data", "short"}}},
      {RTC::_tc_TimedLong, {{"tm", time}, {"data", "long"}}},
      {RTC::_tc_TimedUShort, {{"tm", time}, {"data", "unsigned short"}}},
      {RTC::_tc_TimedULong, {{"tm", time}, {"data", "unsigned long"}}},
      {RTC::_tc_TimedFloat, {{"tm", time}, {"data", "float"}}},
      {RTC::_tc_TimedDouble, {{"tm", time}, {"data", "double"}}},
      {RTC::_tc_TimedChar, {{"tm", time}, {"data", "char"}}},
      {RTC::_tc_TimedWChar, {{"tm", time}, {"data", "wchar"}}},
      {RTC::_tc_TimedBoolean, {{"tm", time}, {"data", "boolean"}}},
      {RTC::_tc_TimedOctet, {{"tm", time}, {"data", "octet"}}},
      {RTC::_tc_TimedString, {{"tm", time}, {"data", "string"}}},
      {RTC::_tc_TimedWString, {{"tm", time}, {"data", "wstring"}}},
      {RTC::_tc_TimedShortSeq, {{"tm", time}, {"data", "sequence<short>"}}},
      {RTC::_tc_TimedLongSeq, {{"tm", time}, {"data", "sequence<long>"}}},
      {RTC::_tc_TimedUShortSeq, {{"tm", time}, {"data", "sequence<unsigned short>"}}},
      {RTC::_tc_TimedULongSeq, {{"tm", time}, {"data", "sequence<unsigned long>"}}},
      {RTC::_tc_TimedFloatSeq, {{"tm", time}, {"data", "sequence<float>"}}},
      {RTC::_tc_TimedDoubleSeq, {{"tm", time}, {"data", "sequence<double>"}}},
      {RTC::_tc_TimedCharSeq, {{"tm", time}, {"data", "sequence<char>"}}},
      {RTC::_tc_TimedWCharSeq, {{"tm", time}, {"data", "sequence<wchar>"}}},
      {RTC::_tc_TimedBooleanSeq, {{"tm", time}, {"data", "sequence<boolean>"}}},
      {RTC::_tc_TimedOctetSeq, {{"tm", time}, {"data", "sequence<octet>"}}},
      {RTC::_tc_TimedStringSeq, {{"tm", time}, {"data", "sequence<string>"}}},
      {RTC::_tc_TimedWStringSeq, {{"tm", time}, {"data", "sequence<wstring>"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeCode->id());
    EXPECT_EQ(membersOf(c.typeCode), c.members);
  }
}

// A union branch travels as its discriminator value; the branch order
// (which differs from the enumerator order in AllowedValues) shows in the
// TypeCode.
template <typename Discriminator>
void expectBranchLabels(CORBA::TypeCode_ptr union_tc, const std::vector<Discriminator>& labels)
{
  SCOPED_TRACE(union_tc->id());
  ASSERT_EQ(union_tc->member_count(), labels.size());
  for (CORBA::ULong i = 0; i < labels.size(); ++i) {
    CORBA::Any_var label = union_tc->member_label(i);
    Discriminator value;
    ASSERT_TRUE(label.in() >>= value) << "branch " << i;
    EXPECT_EQ(value, labels[i]) << "branch " << i;
  }
}

TEST(IdlRepositoryIds, UnionBranchesKeepTheirLabelsAndOrder)
{
  expectBranchLabels<SDOPackage::NumericType>(
      SDOPackage::_tc_Numeric,
      {SDOPackage::SHORT_TYPE, SDOPackage::LONG_TYPE, SDOPackage::FLOAT_TYPE, SDOPackage::DOUBLE_TYPE});
  expectBranchLabels<SDOPackage::ComplexDataType>(
      SDOPackage::_tc_AllowedValues, {SDOPackage::ENUMERATION, SDOPackage::INTERVAL, SDOPackage::RANGE});
}

// Enumerators travel as their position.
TEST(IdlRepositoryIds, EnumeratorsKeepTheirWireValues)
{
  struct Case
  {
    CORBA::TypeCode_ptr typeCode;
    std::vector<std::pair<std::string, CORBA::ULong>> enumerators;
  };
  const std::vector<Case> cases = {
      {SDOPackage::_tc_NumericType,
       {{"SHORT_TYPE", SDOPackage::SHORT_TYPE},
        {"LONG_TYPE", SDOPackage::LONG_TYPE},
        {"FLOAT_TYPE", SDOPackage::FLOAT_TYPE},
        {"DOUBLE_TYPE", SDOPackage::DOUBLE_TYPE}}},
      {SDOPackage::_tc_ComplexDataType,
       {{"ENUMERATION", SDOPackage::ENUMERATION},
        {"RANGE", SDOPackage::RANGE},
        {"INTERVAL", SDOPackage::INTERVAL}}},
      {SDOPackage::_tc_DependencyType,
       {{"OWN", SDOPackage::OWN}, {"OWNED", SDOPackage::OWNED}, {"NO_DEPENDENCY", SDOPackage::NO_DEPENDENCY}}},
      {RTC::_tc_ReturnCode_t,
       {{"RTC_OK", RTC::RTC_OK},
        {"RTC_ERROR", RTC::RTC_ERROR},
        {"BAD_PARAMETER", RTC::BAD_PARAMETER},
        {"UNSUPPORTED", RTC::UNSUPPORTED},
        {"OUT_OF_RESOURCES", RTC::OUT_OF_RESOURCES},
        {"PRECONDITION_NOT_MET", RTC::PRECONDITION_NOT_MET}}},
      {RTC::_tc_LifeCycleState,
       {{"CREATED_STATE", RTC::CREATED_STATE},
        {"INACTIVE_STATE", RTC::INACTIVE_STATE},
        {"ACTIVE_STATE", RTC::ACTIVE_STATE},
        {"ERROR_STATE", RTC::ERROR_STATE}}},
      {RTC::_tc_ExecutionKind, {{"PERIODIC", RTC::PERIODIC}, {"EVENT_DRIVEN", RTC::EVENT_DRIVEN}, {"OTHER", RTC::OTHER}}},
      {RTC::_tc_PortInterfacePolarity, {{"PROVIDED", RTC::PROVIDED}, {"REQUIRED", RTC::REQUIRED}}},
      {OpenRTM::_tc_PortStatus,
       {{"PORT_OK", OpenRTM::PORT_OK},
        {"PORT_ERROR", OpenRTM::PORT_ERROR},
        {"BUFFER_FULL", OpenRTM::BUFFER_FULL},
        {"BUFFER_EMPTY", OpenRTM::BUFFER_EMPTY},
        {"BUFFER_TIMEOUT", OpenRTM::BUFFER_TIMEOUT},
        {"UNKNOWN_ERROR", OpenRTM::UNKNOWN_ERROR}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeCode->id());
    ASSERT_EQ(c.typeCode->member_count(), c.enumerators.size());
    for (CORBA::ULong position = 0; position < c.enumerators.size(); ++position) {
      EXPECT_EQ(c.typeCode->member_name(position), c.enumerators[position].first);
      EXPECT_EQ(c.enumerators[position].second, position) << c.enumerators[position].first;
    }
  }
}

// The _is_a answers of every interface: true for its own id and each id of
// its inheritance closure, false for every other interface id. omniORB
// answers _is_a for object references from the proxy factory that the
// generated stubs register for each interface; the servant skeletons are
// generated from the same inheritance lists.
TEST(IdlRepositoryIds, InterfacesAnswerIsAForExactlyTheirInheritanceClosure)
{
  const char* const sdo = "IDL:org.omg/SDOPackage/SDO:1.0";
  const char* const systemElement = "IDL:org.omg/SDOPackage/SDOSystemElement:1.0";
  const char* const sdoService = "IDL:org.omg/SDOPackage/SDOService:1.0";
  const char* const componentAction = "IDL:omg.org/RTC/ComponentAction:1.0";
  const char* const lightweight = "IDL:omg.org/RTC/LightweightRTObject:1.0";
  const char* const dataFlowAction = "IDL:omg.org/RTC/DataFlowComponentAction:1.0";
  const char* const rtcDataFlow = "IDL:omg.org/RTC/DataFlowComponent:1.0";
  const char* const rtObject = "IDL:omg.org/RTC/RTObject:1.0";
  const char* const executionContext = "IDL:omg.org/RTC/ExecutionContext:1.0";
  const char* const ecService = "IDL:omg.org/RTC/ExecutionContextService:1.0";

  struct Case
  {
    const char* id;
    std::vector<const char*> bases;  // the closure, own id excluded
  };
  const std::vector<Case> cases = {
      {systemElement, {}},
      {sdo, {systemElement}},
      {"IDL:org.omg/SDOPackage/Configuration:1.0", {}},
      {"IDL:org.omg/SDOPackage/Monitoring:1.0", {}},
      {sdoService, {}},
      {"IDL:org.omg/SDOPackage/Organization:1.0", {}},
      {componentAction, {}},
      {lightweight, {componentAction}},
      {executionContext, {}},
      {dataFlowAction, {}},
      {rtcDataFlow, {lightweight, componentAction, dataFlowAction}},
      {"IDL:omg.org/RTC/Fsm:1.0", {lightweight, componentAction}},
      {"IDL:omg.org/RTC/FsmParticipantAction:1.0", {}},
      {"IDL:omg.org/RTC/FsmParticipant:1.0",
       {lightweight, componentAction, "IDL:omg.org/RTC/FsmParticipantAction:1.0"}},
      {"IDL:omg.org/RTC/Mode:1.0", {}},
      {"IDL:omg.org/RTC/ModeCapable:1.0", {}},
      {"IDL:omg.org/RTC/MultiModeComponentAction:1.0", {}},
      {"IDL:omg.org/RTC/MultiModeObject:1.0",
       {lightweight, componentAction, "IDL:omg.org/RTC/ModeCapable:1.0",
        "IDL:omg.org/RTC/MultiModeComponentAction:1.0"}},
      {"IDL:omg.org/RTC/FsmObject:1.0", {}},
      {"IDL:omg.org/RTC/FsmService:1.0", {sdoService}},
      {"IDL:omg.org/RTC/PortService:1.0", {sdoService}},
      {ecService, {executionContext, sdoService}},
      {rtObject, {lightweight, componentAction, sdo, systemElement}},
      {"IDL:openrtm.aist.go.jp/OpenRTM/DataFlowComponent:1.0",
       {rtObject, lightweight, componentAction, sdo, systemElement, rtcDataFlow, dataFlowAction}},
      {"IDL:openrtm.aist.go.jp/OpenRTM/ExtTrigExecutionContextService:1.0",
       {ecService, executionContext, sdoService}},
      {"IDL:OpenRTM/InPortCdr:1.0", {}},
      {"IDL:OpenRTM/OutPortCdr:1.0", {}},
      {"IDL:RTM/Manager:1.0", {}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const omni::proxyObjectFactory* factory = omni::proxyObjectFactory::lookup(c.id);
    ASSERT_NE(factory, nullptr) << "no stub registered for this id";
    for (const Case& other : cases) {
      const bool inClosure =
          std::string(other.id) == c.id ||
          std::any_of(c.bases.begin(), c.bases.end(), [&](const char* base) { return std::string(base) == other.id; });
      EXPECT_EQ(static_cast<bool>(factory->is_a(other.id)), inClosure) << other.id;
    }
  }
}

}  // namespace
