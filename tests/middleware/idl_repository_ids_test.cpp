// The generated middleware types must carry exactly the repository ids,
// alias layers, member layouts, enumerator orders and inheritance that peers
// built from the same IDL expect: all of them travel in IORs, _is_a requests
// and TypeCodes.

#include <rtm/idl/BasicDataTypeSkel.h>
#include <rtm/idl/DataPortSkel.h>
#include <rtm/idl/ExtendedDataTypesSkel.h>
#include <rtm/idl/InterfaceDataTypesSkel.h>
#include <rtm/idl/ManagerSkel.h>
#include <rtm/idl/OpenRTMSkel.h>
#include <rtm/idl/RTCSkel.h>
#include <rtm/idl/SDOPackageSkel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{

  // The directions that break the "all in" pattern show in the generated
  // signatures servants override.
  static_assert(
    std::is_same_v<decltype(&RTC::_impl_PortService::connect),
                   RTC::ReturnCode_t (RTC::_impl_PortService::*)(RTC::ConnectorProfile&)>,
    "PortService::connect takes its profile inout");
  // An inout struct maps to a non-const reference, so a servant can change the profile and the
  // caller sees the change. If the IDL direction became "in", the parameter would turn into a
  // const reference and the build would stop here with the message below.
  static_assert(
    std::is_same_v<decltype(&RTC::_impl_PortService::notify_connect),
                   RTC::ReturnCode_t (RTC::_impl_PortService::*)(RTC::ConnectorProfile&)>,
    "PortService::notify_connect takes its profile inout");
  // For a variable-length type such as this sequence, the out direction maps to the _out helper
  // class. The servant allocates the data and ownership passes to the caller, so a change of
  // direction would alter who allocates and who frees.
  static_assert(
    std::is_same_v<decltype(&OpenRTM::_impl_OutPortCdr::get),
                   OpenRTM::PortStatus (OpenRTM::_impl_OutPortCdr::*)(OpenRTM::CdrData_out)>,
    "OutPortCdr::get returns its data as an out parameter");
  // The counterpart of the check on get: an "in" sequence arrives as a const reference that the
  // servant may read but not keep or alter. Comparing the whole member-pointer type also fixes the
  // return type and the number of parameters.
  static_assert(
    std::is_same_v<decltype(&OpenRTM::_impl_InPortCdr::put),
                   OpenRTM::PortStatus (OpenRTM::_impl_InPortCdr::*)(const OpenRTM::CdrData&)>,
    "InPortCdr::put takes its data in");

  // A TypeCode as a short text: the repository id of a named type, the IDL
  // spelling of a basic type, and "sequence<...>" for an anonymous sequence.
  std::string describe(CORBA::TypeCode_ptr tc)
  {
    // Only anonymous sequences are looked into; a named type ends the description at its id. An
    // NVList member thus reads "IDL:org.omg/SDOPackage/NVList:1.0" and not the sequence beneath
    // it, so a lost or added typedef changes the text. Stopping at names also keeps the recursion
    // short.
    switch (tc->kind())
      {
      // The basic kinds need a spelling of their own because they carry no repository id, and
      // asking their TypeCode for one raises BadKind.
      case CORBA::tk_short:
        return "short";
      case CORBA::tk_long:
        return "long";
      case CORBA::tk_ushort:
        return "unsigned short";
      case CORBA::tk_ulong:
        return "unsigned long";
      case CORBA::tk_float:
        return "float";
      case CORBA::tk_double:
        return "double";
      case CORBA::tk_boolean:
        return "boolean";
      case CORBA::tk_char:
        return "char";
      case CORBA::tk_wchar:
        return "wchar";
      case CORBA::tk_octet:
        return "octet";
      case CORBA::tk_any:
        return "any";
      case CORBA::tk_TypeCode:
        return "TypeCode";
      // The bound of a string or sequence is not part of the text, so a bounded one reads the same
      // as an unbounded one.
      case CORBA::tk_string:
        return "string";
      case CORBA::tk_wstring:
        return "wstring";
      case CORBA::tk_sequence:
        {
          // content_type() returns a new reference, which the _var releases. The element goes
          // through describe() again, so a sequence of octets becomes "sequence<octet>" and a
          // sequence of a named struct keeps that struct's id between the brackets.
          CORBA::TypeCode_var element = tc->content_type();
          return "sequence<" + describe(element) + ">";
        }
      // These are the kinds used here for which id() is valid. They share one return, so the text
      // alone does not tell a struct from an interface; a comparison rests on the id.
      case CORBA::tk_objref:
      case CORBA::tk_struct:
      case CORBA::tk_union:
      case CORBA::tk_enum:
      case CORBA::tk_alias:
      case CORBA::tk_except:
        return tc->id();
      // A kind without a case above, such as an array, yields text with its number instead of an
      // exception, so the comparison fails with something readable in the message.
      default:
        return "kind " + std::to_string(static_cast<int>(tc->kind()));
      }
  }

  // A row of the id table. It owns nothing: the TypeCode pointer is borrowed from the generated
  // constants and must not be released, and the strings are literals or static constants of the
  // generated classes.
  struct RepositoryIdCase
  {
    const char* expected;
    CORBA::TypeCode_ptr typeCode;
    // Null tells the test to skip the second comparison for the row.
    const char* repoIdConstant; // interfaces and exceptions only
  };

  // Built on each call, and so after static initialization when called from a test. A table at
  // namespace scope could copy the generated TypeCode pointers before the other translation units
  // have set them.
  std::vector<RepositoryIdCase> repositoryIdCases()
  {
    // The prefix belongs to the IDL file, not to the module, so one C++ namespace can hold ids of
    // different forms: RTC::RTObject has "omg.org/RTC" while RTC::Time has plain "RTC", and
    // OpenRTM is split in the same way. SDOPackage uses "org.omg", with the two words the other
    // way round. A new row must follow the file its type is declared in.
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
      {"IDL:org.omg/SDOPackage/OrganizationProperty:1.0", SDOPackage::_tc_OrganizationProperty,
       nullptr},
      {"IDL:org.omg/SDOPackage/DependencyType:1.0", SDOPackage::_tc_DependencyType, nullptr},
      {"IDL:org.omg/SDOPackage/DeviceProfile:1.0", SDOPackage::_tc_DeviceProfile, nullptr},
      {"IDL:org.omg/SDOPackage/ServiceProfile:1.0", SDOPackage::_tc_ServiceProfile, nullptr},
      {"IDL:org.omg/SDOPackage/ServiceProfileList:1.0", SDOPackage::_tc_ServiceProfileList,
       nullptr},
      {"IDL:org.omg/SDOPackage/ConfigurationSet:1.0", SDOPackage::_tc_ConfigurationSet, nullptr},
      {"IDL:org.omg/SDOPackage/ConfigurationSetList:1.0", SDOPackage::_tc_ConfigurationSetList,
       nullptr},
      {"IDL:org.omg/SDOPackage/NotAvailable:1.0", SDOPackage::_tc_NotAvailable,
       SDOPackage::NotAvailable::_PD_repoId},
      {"IDL:org.omg/SDOPackage/InterfaceNotImplemented:1.0",
       SDOPackage::_tc_InterfaceNotImplemented, SDOPackage::InterfaceNotImplemented::_PD_repoId},
      {"IDL:org.omg/SDOPackage/InvalidParameter:1.0", SDOPackage::_tc_InvalidParameter,
       SDOPackage::InvalidParameter::_PD_repoId},
      {"IDL:org.omg/SDOPackage/InternalError:1.0", SDOPackage::_tc_InternalError,
       SDOPackage::InternalError::_PD_repoId},
      {"IDL:org.omg/SDOPackage/SDOSystemElement:1.0", SDOPackage::_tc_SDOSystemElement,
       SDOPackage::SDOSystemElement::_PD_repoId},
      {"IDL:org.omg/SDOPackage/SDO:1.0", SDOPackage::_tc_SDO, SDOPackage::SDO::_PD_repoId},
      {"IDL:org.omg/SDOPackage/Configuration:1.0", SDOPackage::_tc_Configuration,
       SDOPackage::Configuration::_PD_repoId},
      {"IDL:org.omg/SDOPackage/Monitoring:1.0", SDOPackage::_tc_Monitoring,
       SDOPackage::Monitoring::_PD_repoId},
      {"IDL:org.omg/SDOPackage/SDOService:1.0", SDOPackage::_tc_SDOService,
       SDOPackage::SDOService::_PD_repoId},
      {"IDL:org.omg/SDOPackage/Organization:1.0", SDOPackage::_tc_Organization,
       SDOPackage::Organization::_PD_repoId},

      // RTC in RTC.idl: prefix "omg.org".
      {"IDL:omg.org/RTC/ExecutionContextHandle_t:1.0", RTC::_tc_ExecutionContextHandle_t, nullptr},
      {"IDL:omg.org/RTC/UniqueIdentifier:1.0", RTC::_tc_UniqueIdentifier, nullptr},
      {"IDL:omg.org/RTC/NVList:1.0", RTC::_tc_NVList, nullptr},
      {"IDL:omg.org/RTC/ReturnCode_t:1.0", RTC::_tc_ReturnCode_t, nullptr},
      {"IDL:omg.org/RTC/LifeCycleState:1.0", RTC::_tc_LifeCycleState, nullptr},
      {"IDL:omg.org/RTC/ExecutionContextList:1.0", RTC::_tc_ExecutionContextList, nullptr},
      {"IDL:omg.org/RTC/ComponentAction:1.0", RTC::_tc_ComponentAction,
       RTC::ComponentAction::_PD_repoId},
      {"IDL:omg.org/RTC/LightweightRTObject:1.0", RTC::_tc_LightweightRTObject,
       RTC::LightweightRTObject::_PD_repoId},
      {"IDL:omg.org/RTC/ExecutionKind:1.0", RTC::_tc_ExecutionKind, nullptr},
      {"IDL:omg.org/RTC/ExecutionContext:1.0", RTC::_tc_ExecutionContext,
       RTC::ExecutionContext::_PD_repoId},
      {"IDL:omg.org/RTC/DataFlowComponentAction:1.0", RTC::_tc_DataFlowComponentAction,
       RTC::DataFlowComponentAction::_PD_repoId},
      {"IDL:omg.org/RTC/DataFlowComponent:1.0", RTC::_tc_DataFlowComponent,
       RTC::DataFlowComponent::_PD_repoId},
      {"IDL:omg.org/RTC/Fsm:1.0", RTC::_tc_Fsm, RTC::Fsm::_PD_repoId},
      {"IDL:omg.org/RTC/FsmParticipantAction:1.0", RTC::_tc_FsmParticipantAction,
       RTC::FsmParticipantAction::_PD_repoId},
      {"IDL:omg.org/RTC/FsmParticipant:1.0", RTC::_tc_FsmParticipant,
       RTC::FsmParticipant::_PD_repoId},
      {"IDL:omg.org/RTC/Mode:1.0", RTC::_tc_Mode, RTC::Mode::_PD_repoId},
      {"IDL:omg.org/RTC/ModeCapable:1.0", RTC::_tc_ModeCapable, RTC::ModeCapable::_PD_repoId},
      {"IDL:omg.org/RTC/MultiModeComponentAction:1.0", RTC::_tc_MultiModeComponentAction,
       RTC::MultiModeComponentAction::_PD_repoId},
      {"IDL:omg.org/RTC/MultiModeObject:1.0", RTC::_tc_MultiModeObject,
       RTC::MultiModeObject::_PD_repoId},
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
      {"IDL:omg.org/RTC/ExecutionContextProfileList:1.0", RTC::_tc_ExecutionContextProfileList,
       nullptr},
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
      {"IDL:omg.org/RTC/ExecutionContextServiceList:1.0", RTC::_tc_ExecutionContextServiceList,
       nullptr},
      {"IDL:omg.org/RTC/RTObject:1.0", RTC::_tc_RTObject, RTC::RTObject::_PD_repoId},

      // OpenRTM in OpenRTM.idl: prefix "openrtm.aist.go.jp".
      {"IDL:openrtm.aist.go.jp/OpenRTM/DataFlowComponent:1.0", OpenRTM::_tc_DataFlowComponent,
       OpenRTM::DataFlowComponent::_PD_repoId},
      {"IDL:openrtm.aist.go.jp/OpenRTM/ExtTrigExecutionContextService:1.0",
       OpenRTM::_tc_ExtTrigExecutionContextService,
       OpenRTM::ExtTrigExecutionContextService::_PD_repoId},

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

  // Checks two separately generated sources of the same id, the TypeCode and, for interfaces and
  // exceptions, the class constant. The expectations are non-fatal, so a single run lists all rows
  // that differ.
  TEST(IdlRepositoryIds, EveryDeclarationCarriesItsRepositoryId)
  {
    for (const RepositoryIdCase& c : repositoryIdCases())
      {
        // The rows share the same source lines, so the expected id is attached to any failure to
        // show which row it came from.
        SCOPED_TRACE(c.expected);
        // The ids are compared as exact text, including case, prefix and the ":1.0" at the end. A
        // peer compares them the same way, so a nearly right id is as useless as a wrong one.
        EXPECT_STREQ(c.typeCode->id(), c.expected);
        // The TypeCode check above says nothing about this constant, which the generated class
        // holds on its own. Both have to agree with the expected id, since the stub and the type
        // description would otherwise name two different interfaces.
        if (c.repoIdConstant != nullptr)
          {
            EXPECT_STREQ(c.repoIdConstant, c.expected);
          }
      }
  }

  // Each typedef is one alias layer with its own id; peers see the whole
  // chain inside any TypeCode that uses it.
  TEST(IdlRepositoryIds, TypedefsKeepEveryAliasLayer)
  {
    // Each row pairs a typedef with its full chain, outermost name first. The last entry is the
    // text describe() gives for the first type that is not an alias.
    struct Case
    {
      CORBA::TypeCode_ptr typeCode;
      std::vector<std::string> layers;
    };
    // RTC::NVList shows the longest kind of chain: its own id, then the SDOPackage alias it was
    // defined from, then the sequence of NameValue. RTM::NVList has the same lower two layers
    // under another id. A typedef made directly from the sequence would encode the same values but
    // lack the middle layer, and its row would fail.
    const std::vector<Case> cases = {
      {RTC::_tc_ExecutionContextHandle_t, {"IDL:omg.org/RTC/ExecutionContextHandle_t:1.0", "long"}},
      {SDOPackage::_tc_UniqueIdentifier, {"IDL:org.omg/SDOPackage/UniqueIdentifier:1.0", "string"}},
      {RTC::_tc_UniqueIdentifier,
       {"IDL:omg.org/RTC/UniqueIdentifier:1.0", "IDL:org.omg/SDOPackage/UniqueIdentifier:1.0",
        "string"}},
      {SDOPackage::_tc_NVList,
       {"IDL:org.omg/SDOPackage/NVList:1.0", "sequence<IDL:org.omg/SDOPackage/NameValue:1.0>"}},
      {RTC::_tc_NVList,
       {"IDL:omg.org/RTC/NVList:1.0", "IDL:org.omg/SDOPackage/NVList:1.0",
        "sequence<IDL:org.omg/SDOPackage/NameValue:1.0>"}},
      {RTM::_tc_NVList,
       {"IDL:RTM/NVList:1.0", "IDL:org.omg/SDOPackage/NVList:1.0",
        "sequence<IDL:org.omg/SDOPackage/NameValue:1.0>"}},
      {SDOPackage::_tc_StringList, {"IDL:org.omg/SDOPackage/StringList:1.0", "sequence<string>"}},
      {SDOPackage::_tc_SDOList,
       {"IDL:org.omg/SDOPackage/SDOList:1.0", "sequence<IDL:org.omg/SDOPackage/SDO:1.0>"}},
      {SDOPackage::_tc_OrganizationList,
       {"IDL:org.omg/SDOPackage/OrganizationList:1.0",
        "sequence<IDL:org.omg/SDOPackage/Organization:1.0>"}},
      {SDOPackage::_tc_ParameterList,
       {"IDL:org.omg/SDOPackage/ParameterList:1.0",
        "sequence<IDL:org.omg/SDOPackage/Parameter:1.0>"}},
      {SDOPackage::_tc_ServiceProfileList,
       {"IDL:org.omg/SDOPackage/ServiceProfileList:1.0",
        "sequence<IDL:org.omg/SDOPackage/ServiceProfile:1.0>"}},
      {SDOPackage::_tc_ConfigurationSetList,
       {"IDL:org.omg/SDOPackage/ConfigurationSetList:1.0",
        "sequence<IDL:org.omg/SDOPackage/ConfigurationSet:1.0>"}},
      {RTC::_tc_ExecutionContextList,
       {"IDL:omg.org/RTC/ExecutionContextList:1.0",
        "sequence<IDL:omg.org/RTC/ExecutionContext:1.0>"}},
      {RTC::_tc_PortInterfaceProfileList,
       {"IDL:omg.org/RTC/PortInterfaceProfileList:1.0",
        "sequence<IDL:omg.org/RTC/PortInterfaceProfile:1.0>"}},
      {RTC::_tc_PortServiceList,
       {"IDL:omg.org/RTC/PortServiceList:1.0", "sequence<IDL:omg.org/RTC/PortService:1.0>"}},
      {RTC::_tc_RTCList, {"IDL:omg.org/RTC/RTCList:1.0", "sequence<IDL:omg.org/RTC/RTObject:1.0>"}},
      {RTC::_tc_ConnectorProfileList,
       {"IDL:omg.org/RTC/ConnectorProfileList:1.0",
        "sequence<IDL:omg.org/RTC/ConnectorProfile:1.0>"}},
      {RTC::_tc_PortProfileList,
       {"IDL:omg.org/RTC/PortProfileList:1.0", "sequence<IDL:omg.org/RTC/PortProfile:1.0>"}},
      {RTC::_tc_ExecutionContextProfileList,
       {"IDL:omg.org/RTC/ExecutionContextProfileList:1.0",
        "sequence<IDL:omg.org/RTC/ExecutionContextProfile:1.0>"}},
      {RTC::_tc_FsmBehaviorProfileList,
       {"IDL:omg.org/RTC/FsmBehaviorProfileList:1.0",
        "sequence<IDL:omg.org/RTC/FsmBehaviorProfile:1.0>"}},
      {RTC::_tc_ComponentProfileList,
       {"IDL:omg.org/RTC/ComponentProfileList:1.0",
        "sequence<IDL:omg.org/RTC/ComponentProfile:1.0>"}},
      {RTC::_tc_ExecutionContextServiceList,
       {"IDL:omg.org/RTC/ExecutionContextServiceList:1.0",
        "sequence<IDL:omg.org/RTC/ExecutionContextService:1.0>"}},
      {OpenRTM::_tc_CdrData, {"IDL:OpenRTM/CdrData:1.0", "sequence<octet>"}},
      {RTM::_tc_ModuleProfileList,
       {"IDL:RTM/ModuleProfileList:1.0", "sequence<IDL:RTM/ModuleProfile:1.0>"}},
      {RTM::_tc_ManagerList, {"IDL:RTM/ManagerList:1.0", "sequence<IDL:RTM/Manager:1.0>"}},
    };
    for (const Case& c : cases)
      {
        // The first layer labels the failure, so a row must never have an empty list of layers.
        SCOPED_TRACE(c.layers.front());
        std::vector<std::string> layers;
        // The table only borrows the TypeCode, while the _var releases what it holds. Without the
        // duplicate the walk would give up a reference that it does not own.
        CORBA::TypeCode_var layer = CORBA::TypeCode::_duplicate(c.typeCode);
        // Each pass records one alias and steps to the type it names. For RTC::UniqueIdentifier
        // the loop stores the RTC id, then the SDOPackage id, and stops at the string, which is
        // added after the loop. A type that is no alias skips the loop and gives a single entry.
        while (layer->kind() == CORBA::tk_alias)
          {
            // The id is copied into a std::string here, before the next line may release the
            // TypeCode that owns its characters.
            layers.push_back(layer->id());
            // The right side is evaluated while the current layer is still held; the assignment
            // then releases that layer and takes over the new reference.
            layer = layer->content_type();
          }
        // Only the base type goes through describe(). An alias used as a sequence's element would
        // appear by its id and not be unwrapped further, because it belongs to the element and not
        // to this chain.
        layers.push_back(describe(layer));
        // Comparing whole vectors catches a missing, an additional and a reordered layer alike.
        EXPECT_EQ(layers, c.layers);
      }
  }

  using Members = std::vector<std::pair<std::string, std::string>>;

  // Lists the members in declaration order as name and described type. It suits structs, unions
  // and exceptions; an enum also has a member count, but asking it for a member type raises
  // BadKind, which is why enumerators are checked by a test of their own.
  Members membersOf(CORBA::TypeCode_ptr tc)
  {
    Members members;
    for (CORBA::ULong i = 0; i < tc->member_count(); ++i)
      {
        // member_type() gives a new reference on each call, so it is held in a _var for the length
        // of one pass.
        CORBA::TypeCode_var type = tc->member_type(i);
        // Both texts are copied into strings, so the result stays valid whatever happens to the
        // TypeCode.
        members.emplace_back(tc->member_name(i), describe(type));
      }
    return members;
  }

  // Member order, names and types of every struct, union and exception; they
  // fix the CDR layout and show in TypeCodes.
  TEST(IdlRepositoryIds, StructsUnionsAndExceptionsKeepTheirMembers)
  {
    // The two NVList ids are not interchangeable. Structs of the RTC module use the RTC typedef
    // and those of SDOPackage use their own. The encoded bytes would be the same with either, but
    // the TypeCodes would differ, so each row names the one its IDL uses.
    const std::string nvList = "IDL:omg.org/RTC/NVList:1.0";
    const std::string sdoNVList = "IDL:org.omg/SDOPackage/NVList:1.0";
    const std::string numeric = "IDL:org.omg/SDOPackage/Numeric:1.0";
    const std::string rtObject = "IDL:omg.org/RTC/RTObject:1.0";
    const std::string time = "IDL:RTC/Time:1.0";
    // Shared by the four SDOPackage exceptions, which each carry one string of this name.
    const Members description = {{"description", "string"}};
    struct Case
    {
      // No expected id is stored beside the TypeCode, as the table of repository ids already
      // covers that.
      CORBA::TypeCode_ptr typeCode;
      Members members;
    };
    // Names matter as much as types. Swapping min and max in RangeType, for instance, would leave
    // the same sequence of types and the same size, so only the member names reveal that the
    // values have changed places. A union contributes one entry per branch, in the order of the
    // branches and not of the discriminator's enumerators.
    const std::vector<Case> cases = {
      {SDOPackage::_tc_NameValue, {{"name", "string"}, {"value", "any"}}},
      {SDOPackage::_tc_Numeric,
       {{"short_value", "short"},
        {"long_value", "long"},
        {"float_value", "float"},
        {"double_value", "double"}}},
      {SDOPackage::_tc_EnumerationType,
       {{"enumerated_values", "IDL:org.omg/SDOPackage/StringList:1.0"}}},
      {SDOPackage::_tc_RangeType,
       {{"min", numeric},
        {"max", numeric},
        {"min_inclusive", "boolean"},
        {"max_inclusive", "boolean"}}},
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
       {{"name", "string"},
        {"type", "TypeCode"},
        {"allowed_values", "IDL:org.omg/SDOPackage/AllowedValues:1.0"}}},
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
    for (const Case& c : cases)
      {
        // The label comes from the TypeCode itself, so it names the type actually examined.
        SCOPED_TRACE(c.typeCode->id());
        // One comparison covers the number, order, names and types of the members, and on failure
        // gtest prints both lists in full.
        EXPECT_EQ(membersOf(c.typeCode), c.members);
      }
  }

  // A union branch travels as its discriminator value; the branch order
  // (which differs from the enumerator order in AllowedValues) shows in the
  // TypeCode.
  template <typename Discriminator>
  void expectBranchLabels(CORBA::TypeCode_ptr union_tc, const std::vector<Discriminator>& labels)
  {
    // Since this runs in a helper called for more than one union, the union's id is added to any
    // failure to tell the calls apart.
    SCOPED_TRACE(union_tc->id());
    // Must be fatal: with a different count the loop would ask for a label that does not exist or
    // leave some unchecked. It returns from this helper only, so the calling test goes on with its
    // next union.
    ASSERT_EQ(union_tc->member_count(), labels.size());
    for (CORBA::ULong i = 0; i < labels.size(); ++i)
      {
        // member_label() hands over a newly allocated Any, which the _var deletes at the end of
        // each pass.
        CORBA::Any_var label = union_tc->member_label(i);
        Discriminator value;
        // The extraction succeeds only if the label really has the Discriminator type. It is fatal
        // because value has not been given anything before this and would be read on the next
        // line.
        ASSERT_TRUE(label.in() >>= value) << "branch " << i;
        EXPECT_EQ(value, labels[i]) << "branch " << i;
      }
  }

  TEST(IdlRepositoryIds, UnionBranchesKeepTheirLabelsAndOrder)
  {
    // The template argument has to be written out, since it cannot be deduced from a braced list.
    // In this union the branches follow the enumerators, so the labels are 0, 1, 2 and 3.
    expectBranchLabels<SDOPackage::NumericType>(SDOPackage::_tc_Numeric,
                                                {SDOPackage::SHORT_TYPE, SDOPackage::LONG_TYPE,
                                                 SDOPackage::FLOAT_TYPE, SDOPackage::DOUBLE_TYPE});
    // Here the two orders part. RANGE is the second enumerator and INTERVAL the third, but the
    // union lists the interval branch first, so the labels are 0, 2 and 1. Sorting this list by
    // value would make the test accept a different TypeCode.
    expectBranchLabels<SDOPackage::ComplexDataType>(
      SDOPackage::_tc_AllowedValues,
      {SDOPackage::ENUMERATION, SDOPackage::INTERVAL, SDOPackage::RANGE});
  }

  // Enumerators travel as their position.
  TEST(IdlRepositoryIds, EnumeratorsKeepTheirWireValues)
  {
    struct Case
    {
      CORBA::TypeCode_ptr typeCode;
      // Each pair joins the name expected in the TypeCode with the generated C++ constant. The
      // constant converts to its number, so the table needs no numbers written by hand.
      std::vector<std::pair<std::string, CORBA::ULong>> enumerators;
    };
    // The place of an entry within its list is the expected wire value: in LifeCycleState,
    // CREATED_STATE stands at 0 and ERROR_STATE at 3. The entries must therefore stay in IDL
    // order; inserting one in the middle would shift the values of all that follow, and peers
    // would read them as different states.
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
       {{"OWN", SDOPackage::OWN},
        {"OWNED", SDOPackage::OWNED},
        {"NO_DEPENDENCY", SDOPackage::NO_DEPENDENCY}}},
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
      {RTC::_tc_ExecutionKind,
       {{"PERIODIC", RTC::PERIODIC}, {"EVENT_DRIVEN", RTC::EVENT_DRIVEN}, {"OTHER", RTC::OTHER}}},
      {RTC::_tc_PortInterfacePolarity, {{"PROVIDED", RTC::PROVIDED}, {"REQUIRED", RTC::REQUIRED}}},
      {OpenRTM::_tc_PortStatus,
       {{"PORT_OK", OpenRTM::PORT_OK},
        {"PORT_ERROR", OpenRTM::PORT_ERROR},
        {"BUFFER_FULL", OpenRTM::BUFFER_FULL},
        {"BUFFER_EMPTY", OpenRTM::BUFFER_EMPTY},
        {"BUFFER_TIMEOUT", OpenRTM::BUFFER_TIMEOUT},
        {"UNKNOWN_ERROR", OpenRTM::UNKNOWN_ERROR}}},
    };
    for (const Case& c : cases)
      {
        SCOPED_TRACE(c.typeCode->id());
        // Guards the loop below from asking for a name past the last enumerator, and also fails
        // when the IDL gained one that the list lacks. Being fatal, it ends the whole test, so
        // later rows go unchecked until the count is right.
        ASSERT_EQ(c.typeCode->member_count(), c.enumerators.size());
        for (CORBA::ULong position = 0; position < c.enumerators.size(); ++position)
          {
            // The first of two independent checks, this one on the type description that is sent
            // to peers. One side is a std::string, so the text is compared and not the pointers.
            EXPECT_EQ(c.typeCode->member_name(position), c.enumerators[position].first);
            // The second check is on the C++ side: the constant that servants and clients compile
            // against must have the number of its position. For RTC::PRECONDITION_NOT_MET that is
            // 5.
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
    // Short names for ids that occur in several closures. The two DataFlowComponent interfaces
    // differ only in prefix; rtcDataFlow is the one from RTC, and the OpenRTM one is spelled out
    // in the table.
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
      // Indirect bases must be listed too, as nothing here adds the bases of a base. The order
      // does not matter, because the list is only searched.
      std::vector<const char*> bases; // the closure, own id excluded
    };
    // Each row serves twice, as the interface under test and as a question put to all the others,
    // so adding a row also adds negative checks everywhere. The OpenRTM DataFlowComponent shows
    // how a closure is formed: RTObject with its four bases gives five ids, and the RTC
    // DataFlowComponent adds itself and its action interface. The two bases it shares with
    // RTObject are listed once, which makes seven.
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

    for (const Case& c : cases)
      {
        SCOPED_TRACE(c.id);
        // The lookup searches the factories registered in this process by the linked stubs, so
        // neither a servant nor a connection is needed. The returned pointer is not owned by the
        // test.
        const omni::proxyObjectFactory* factory = omni::proxyObjectFactory::lookup(c.id);
        // Fatal because the factory is dereferenced below.
        ASSERT_NE(factory, nullptr) << "no stub registered for this id";
        // The inner loop includes the row itself, so the interface's own id is tested as a
        // positive case.
        for (const Case& other : cases)
          {
            // Ids are turned into strings so that their text is compared; two equal literals need
            // not have the same address. The first term is needed because the list leaves out the
            // own id.
            const bool inClosure =
              std::string(other.id) == c.id ||
              std::any_of(c.bases.begin(), c.bases.end(),
                          [&](const char* base) { return std::string(base) == other.id; });
            // Equality tests both directions at once. A lost base shows as false where true is
            // expected, and an unwanted one as true where false is expected. The cast brings the
            // answer to plain bool, the type it is compared with.
            EXPECT_EQ(static_cast<bool>(factory->is_a(other.id)), inClosure) << other.id;
          }
      }
  }

  // The data types of ExtendedDataTypes.idl and InterfaceDataTypes.idl in file
  // order, each as "kind Name { members }" with the names of the types they
  // use; every id is "IDL:RTC/<Name>:1.0" (no prefix applies to these files).
  std::string dataTypeSignature(CORBA::TypeCode_ptr tc)
  {
    // Static, so the expression is compiled once and not for each of the many types. It matches
    // only ids without a prefix: "IDL:RTC/Point2D:1.0" shrinks to "Point2D", while
    // "IDL:omg.org/RTC/RTObject:1.0" stays whole. A member type that wrongly gained a prefix
    // therefore shows up in the signature.
    static const std::regex unprefixedId("IDL:RTC/(\\w+):1\\.0");
    // The replacement works inside longer text as well, so "sequence<IDL:RTC/Actuator:1.0>"
    // becomes "sequence<Actuator>". Basic types contain no id and pass through unchanged.
    auto typeName = [](CORBA::TypeCode_ptr type) {
      return std::regex_replace(describe(type), unprefixedId, "$1");
    };
    std::string signature;
    switch (tc->kind())
      {
      case CORBA::tk_struct:
        // For Size2D the text grows from "struct Size2D {" to "struct Size2D { l: double", then
        // "struct Size2D { l: double; w: double", and finally gets " }". Spacing is part of the
        // expected text, so a change in the format here means changing every signature in the
        // table.
        signature = std::string("struct ") + tc->name() + " {";
        for (CORBA::ULong i = 0; i < tc->member_count(); ++i)
          {
            // Held in a _var because each call returns a reference that has to be released;
            // typeName() only borrows it.
            CORBA::TypeCode_var type = tc->member_type(i);
            // The separator comes before the member, so none is left over at the end. The
            // std::string around the name is needed since two character pointers cannot be added.
            signature +=
              (i == 0 ? " " : "; ") + std::string(tc->member_name(i)) + ": " + typeName(type);
          }
        return signature + " }";
      // Enumerators have no types of their own, so just the names are listed, parted by commas.
      // Their order is what fixes the values sent to peers.
      case CORBA::tk_enum:
        signature = std::string("enum ") + tc->name() + " {";
        for (CORBA::ULong i = 0; i < tc->member_count(); ++i)
          {
            signature += (i == 0 ? " " : ", ") + std::string(tc->member_name(i));
          }
        return signature + " }";
      case CORBA::tk_alias:
        {
          // Only one layer is opened. If the aliased type is itself a typedef, its name appears
          // and not what lies beneath, so each typedef is described against its direct source:
          // RangeList gives "typedef RangeList sequence<double>".
          CORBA::TypeCode_var aliased = tc->content_type();
          return std::string("typedef ") + tc->name() + " " + typeName(aliased);
        }
      // Reached by kinds these files are not expected to declare. The text matches none of the
      // signatures, so such a type fails its comparison.
      default:
        return "kind " + std::to_string(static_cast<int>(tc->kind()));
      }
  }

  TEST(IdlRepositoryIds, DataTypeFilesKeepEveryDeclaration)
  {
    struct Case
    {
      CORBA::TypeCode_ptr typeCode;
      // The expected output of dataTypeSignature(). Long ones are split into adjacent literals,
      // which the language joins, so a blank at a split has to be inside one of the quoted parts.
      const char* signature;
    };
    // The signature makes order visible where types cannot. Covariance3D has 21 members,
    // 6+5+4+3+2+1 for the upper triangle of a 6 by 6 matrix, and all are doubles. Exchanging two
    // of them would still decode without an error but give the values the wrong meaning, and only
    // the names in sequence expose it.
    const std::vector<Case> cases = {
      {RTC::_tc_RGBColour, "struct RGBColour { r: double; g: double; b: double }"},
      {RTC::_tc_Point2D, "struct Point2D { x: double; y: double }"},
      {RTC::_tc_Vector2D, "struct Vector2D { x: double; y: double }"},
      {RTC::_tc_Pose2D, "struct Pose2D { position: Point2D; heading: double }"},
      {RTC::_tc_Velocity2D, "struct Velocity2D { vx: double; vy: double; va: double }"},
      {RTC::_tc_Acceleration2D, "struct Acceleration2D { ax: double; ay: double }"},
      {RTC::_tc_PoseVel2D, "struct PoseVel2D { pose: Pose2D; velocities: Velocity2D }"},
      {RTC::_tc_Size2D, "struct Size2D { l: double; w: double }"},
      {RTC::_tc_Geometry2D, "struct Geometry2D { pose: Pose2D; size: Size2D }"},
      {RTC::_tc_Covariance2D, "struct Covariance2D { xx: double; xy: double; xt: double; yy: "
                              "double; yt: double; tt: double }"},
      {RTC::_tc_PointCovariance2D,
       "struct PointCovariance2D { xx: double; xy: double; yy: double }"},
      {RTC::_tc_Carlike, "struct Carlike { speed: double; steeringAngle: double }"},
      {RTC::_tc_SpeedHeading2D, "struct SpeedHeading2D { speed: double; heading: double }"},
      {RTC::_tc_Point3D, "struct Point3D { x: double; y: double; z: double }"},
      {RTC::_tc_Vector3D, "struct Vector3D { x: double; y: double; z: double }"},
      {RTC::_tc_Orientation3D, "struct Orientation3D { r: double; p: double; y: double }"},
      {RTC::_tc_Pose3D, "struct Pose3D { position: Point3D; orientation: Orientation3D }"},
      {RTC::_tc_Velocity3D, "struct Velocity3D { vx: double; vy: double; vz: double; vr: double; "
                            "vp: double; va: double }"},
      {RTC::_tc_AngularVelocity3D,
       "struct AngularVelocity3D { avx: double; avy: double; avz: double }"},
      {RTC::_tc_Acceleration3D, "struct Acceleration3D { ax: double; ay: double; az: double }"},
      {RTC::_tc_AngularAcceleration3D,
       "struct AngularAcceleration3D { aax: double; aay: double; aaz: double }"},
      {RTC::_tc_PoseVel3D, "struct PoseVel3D { pose: Pose3D; velocities: Velocity3D }"},
      {RTC::_tc_Size3D, "struct Size3D { l: double; w: double; h: double }"},
      {RTC::_tc_Geometry3D, "struct Geometry3D { pose: Pose3D; size: Size3D }"},
      {RTC::_tc_Covariance3D,
       "struct Covariance3D { xx: double; xy: double; xz: double; xr: double; xp: double; xa: "
       "double; yy: double; yz: double; yr: double; yp: double; ya: double; zz: double; zr: "
       "double; zp: double; za: double; rr: double; rp: double; ra: double; pp: double; pa: "
       "double; aa: double }"},
      {RTC::_tc_SpeedHeading3D,
       "struct SpeedHeading3D { speed: double; direction: Orientation3D }"},
      {RTC::_tc_OAP,
       "struct OAP { orientation: Vector3D; approach: Vector3D; position: Vector3D }"},
      {RTC::_tc_TimedRGBColour, "struct TimedRGBColour { tm: Time; data: RGBColour }"},
      {RTC::_tc_TimedPoint2D, "struct TimedPoint2D { tm: Time; data: Point2D }"},
      {RTC::_tc_TimedVector2D, "struct TimedVector2D { tm: Time; data: Vector2D }"},
      {RTC::_tc_TimedPose2D, "struct TimedPose2D { tm: Time; data: Pose2D }"},
      {RTC::_tc_TimedVelocity2D, "struct TimedVelocity2D { tm: Time; data: Velocity2D }"},
      {RTC::_tc_TimedAcceleration2D,
       "struct TimedAcceleration2D { tm: Time; data: Acceleration2D }"},
      {RTC::_tc_TimedPoseVel2D, "struct TimedPoseVel2D { tm: Time; data: PoseVel2D }"},
      {RTC::_tc_TimedSize2D, "struct TimedSize2D { tm: Time; data: Size2D }"},
      {RTC::_tc_TimedGeometry2D, "struct TimedGeometry2D { tm: Time; data: Geometry2D }"},
      {RTC::_tc_TimedCovariance2D, "struct TimedCovariance2D { tm: Time; data: Covariance2D }"},
      {RTC::_tc_TimedPointCovariance2D,
       "struct TimedPointCovariance2D { tm: Time; data: PointCovariance2D }"},
      {RTC::_tc_TimedCarlike, "struct TimedCarlike { tm: Time; data: Carlike }"},
      {RTC::_tc_TimedSpeedHeading2D,
       "struct TimedSpeedHeading2D { tm: Time; data: SpeedHeading2D }"},
      {RTC::_tc_TimedPoint3D, "struct TimedPoint3D { tm: Time; data: Point3D }"},
      {RTC::_tc_TimedVector3D, "struct TimedVector3D { tm: Time; data: Vector3D }"},
      {RTC::_tc_TimedOrientation3D, "struct TimedOrientation3D { tm: Time; data: Orientation3D }"},
      {RTC::_tc_TimedPose3D, "struct TimedPose3D { tm: Time; data: Pose3D }"},
      {RTC::_tc_TimedVelocity3D, "struct TimedVelocity3D { tm: Time; data: Velocity3D }"},
      {RTC::_tc_TimedAngularVelocity3D,
       "struct TimedAngularVelocity3D { tm: Time; data: AngularVelocity3D }"},
      {RTC::_tc_TimedAcceleration3D,
       "struct TimedAcceleration3D { tm: Time; data: Acceleration3D }"},
      {RTC::_tc_TimedAngularAcceleration3D,
       "struct TimedAngularAcceleration3D { tm: Time; data: AngularAcceleration3D }"},
      {RTC::_tc_TimedPoseVel3D, "struct TimedPoseVel3D { tm: Time; data: PoseVel3D }"},
      {RTC::_tc_TimedSize3D, "struct TimedSize3D { tm: Time; data: Size3D }"},
      {RTC::_tc_TimedGeometry3D, "struct TimedGeometry3D { tm: Time; data: Geometry3D }"},
      {RTC::_tc_TimedCovariance3D, "struct TimedCovariance3D { tm: Time; data: Covariance3D }"},
      {RTC::_tc_TimedSpeedHeading3D,
       "struct TimedSpeedHeading3D { tm: Time; data: SpeedHeading3D }"},
      {RTC::_tc_TimedOAP, "struct TimedOAP { tm: Time; data: OAP }"},
      {RTC::_tc_Quaternion, "struct Quaternion { x: double; y: double; z: double; w: double }"},
      {RTC::_tc_TimedQuaternion, "struct TimedQuaternion { tm: Time; data: Quaternion }"},
      {RTC::_tc_ActArrayActuatorPos,
       "struct ActArrayActuatorPos { tm: Time; index: unsigned short; position: double }"},
      {RTC::_tc_ActArrayActuatorSpeed,
       "struct ActArrayActuatorSpeed { tm: Time; index: unsigned short; speed: double }"},
      {RTC::_tc_ActArrayActuatorCurrent,
       "struct ActArrayActuatorCurrent { tm: Time; index: unsigned short; current: double }"},
      {RTC::_tc_ActArrayActuatorStatus,
       "enum ActArrayActuatorStatus { ACTUATOR_STATUS_IDLE, ACTUATOR_STATUS_MOVING, "
       "ACTUATOR_STATUS_BRAKED, ACTUATOR_STATUS_STALLED }"},
      {RTC::_tc_Actuator, "struct Actuator { position: double; speed: double; accel: double; "
                          "current: double; status: ActArrayActuatorStatus }"},
      {RTC::_tc_ActuatorList, "typedef ActuatorList sequence<Actuator>"},
      {RTC::_tc_ActArrayState, "struct ActArrayState { tm: Time; actuators: ActuatorList }"},
      {RTC::_tc_ActArrayActuatorType,
       "enum ActArrayActuatorType { ACTARRAY_ACTUATORTYPE_LINEAR, ACTARRAY_ACTUATORTYPE_ROTARY }"},
      {RTC::_tc_ActArrayActuatorGeometry,
       "struct ActArrayActuatorGeometry { type: ActArrayActuatorType; length: double; orientation: "
       "Orientation3D; axis: Vector3D; minRange: double; centre: double; maxRange: double; "
       "homePosition: double; hasBrakes: boolean }"},
      {RTC::_tc_ActArrayActuatorGeometryList,
       "typedef ActArrayActuatorGeometryList sequence<ActArrayActuatorGeometry>"},
      {RTC::_tc_ActArrayGeometry, "struct ActArrayGeometry { arrayGeometry: Geometry3D; "
                                  "actuatorGeometry: ActArrayActuatorGeometryList }"},
      {RTC::_tc_BumperGeometry,
       "struct BumperGeometry { pose: Pose3D; size: Size3D; roc: double }"},
      {RTC::_tc_BumperGeometryList, "typedef BumperGeometryList sequence<BumperGeometry>"},
      {RTC::_tc_BumperArrayGeometry, "struct BumperArrayGeometry { arrayGeometry: Geometry3D; "
                                     "bumperGeometry: BumperGeometryList }"},
      {RTC::_tc_CameraImage,
       "struct CameraImage { tm: Time; width: unsigned short; height: unsigned short; bpp: "
       "unsigned short; format: string; fDiv: double; pixels: sequence<octet> }"},
      {RTC::_tc_CameraInfo, "struct CameraInfo { focalLength: Vector2D; principalPoint: Point2D; "
                            "k1: double; k2: double; p1: double; p2: double }"},
      {RTC::_tc_FiducialInfo, "struct FiducialInfo { id: unsigned long; pose: Pose3D; "
                              "poseUncertainty: Pose3D; size: Size3D; sizeUncertainty: Size3D }"},
      {RTC::_tc_FiducialInfoList, "typedef FiducialInfoList sequence<FiducialInfo>"},
      {RTC::_tc_Fiducials, "struct Fiducials { tm: Time; fiducialsList: FiducialInfoList }"},
      {RTC::_tc_FiducialFOV,
       "struct FiducialFOV { minRange: double; maxRange: double; viewAngle: double }"},
      {RTC::_tc_GPSTime, "struct GPSTime { sec: unsigned long; msec: unsigned long }"},
      {RTC::_tc_GPSFixType, "enum GPSFixType { GPS_FIX_NONE, GPS_FIX_NORMAL, GPS_FIX_DGPS }"},
      {RTC::_tc_GPSData,
       "struct GPSData { tm: Time; timeFromGPS: GPSTime; latitude: double; longitude: double; "
       "altitude: double; horizontalError: double; verticalError: double; heading: double; "
       "horizontalSpeed: double; verticalSpeed: double; numSatellites: unsigned short; fixType: "
       "GPSFixType }"},
      {RTC::_tc_GripperStatus, "enum GripperStatus { GRIPPER_STATE_OPEN, GRIPPER_STATE_CLOSED, "
                               "GRIPPER_STATE_MOVING, GRIPPER_STATE_UNKNOWN }"},
      {RTC::_tc_GripperState, "struct GripperState { tm: Time; status: GripperStatus }"},
      {RTC::_tc_GripperGeometry,
       "struct GripperGeometry { exterior: Geometry3D; interior: Geometry3D }"},
      {RTC::_tc_INSData,
       "struct INSData { tm: Time; latitude: double; longitude: double; altitude: double; "
       "heightAMSL: double; velocityENU: Velocity3D; orientation: Orientation3D }"},
      {RTC::_tc_LimbStatus, "enum LimbStatus { LIMB_STATUS_IDLE, LIMB_STATUS_BRAKED, "
                            "LIMB_STATUS_MOVING, LIMB_STATUS_OOR, LIMB_STATUS_COLLISION }"},
      {RTC::_tc_LimbState, "struct LimbState { tm: Time; oapMatrix: OAP; status: LimbStatus }"},
      {RTC::_tc_Hypothesis2D,
       "struct Hypothesis2D { mean: Pose2D; covariance: Covariance2D; weight: double }"},
      {RTC::_tc_Hypothesis2DList, "typedef Hypothesis2DList sequence<Hypothesis2D>"},
      {RTC::_tc_Hypotheses2D, "struct Hypotheses2D { tm: Time; hypotheses: Hypothesis2DList }"},
      {RTC::_tc_Hypothesis3D,
       "struct Hypothesis3D { mean: Pose3D; covariance: Covariance3D; weight: double }"},
      {RTC::_tc_Hypothesis3DList, "typedef Hypothesis3DList sequence<Hypothesis3D>"},
      {RTC::_tc_Hypotheses3D, "struct Hypotheses3D { tm: Time; hypotheses: Hypothesis3DList }"},
      {RTC::_tc_OGMapConfig, "struct OGMapConfig { xScale: double; yScale: double; width: unsigned "
                             "long; height: unsigned long; origin: Pose2D }"},
      {RTC::_tc_OGMapCells, "typedef OGMapCells sequence<octet>"},
      {RTC::_tc_OGMapTile, "struct OGMapTile { column: unsigned long; row: unsigned long; width: "
                           "unsigned long; height: unsigned long; cells: OGMapCells }"},
      {RTC::_tc_PointFeature, "struct PointFeature { probability: double; position: Point2D; "
                              "covariance: PointCovariance2D }"},
      {RTC::_tc_PointFeatureList, "typedef PointFeatureList sequence<PointFeature>"},
      {RTC::_tc_PoseFeature,
       "struct PoseFeature { probability: double; position: Pose2D; covariance: Covariance2D }"},
      {RTC::_tc_PoseFeatureList, "typedef PoseFeatureList sequence<PoseFeature>"},
      {RTC::_tc_LineFeature, "struct LineFeature { probability: double; rho: double; alpha: "
                             "double; covariance: PointCovariance2D; start: Point2D; end: Point2D; "
                             "startSighted: boolean; endSighted: boolean }"},
      {RTC::_tc_LineFeatureList, "typedef LineFeatureList sequence<LineFeature>"},
      {RTC::_tc_Features, "struct Features { tm: Time; pointFeatures: PointFeatureList; "
                          "poseFeatures: PoseFeatureList; lineFeatures: LineFeatureList }"},
      {RTC::_tc_MulticameraImageList, "typedef MulticameraImageList sequence<CameraImage>"},
      {RTC::_tc_MultiCameraImages,
       "struct MultiCameraImages { tm: Time; images: MulticameraImageList }"},
      {RTC::_tc_MulticameraInfoList, "typedef MulticameraInfoList sequence<CameraInfo>"},
      {RTC::_tc_MulticameraGeometryList, "typedef MulticameraGeometryList sequence<Geometry3D>"},
      {RTC::_tc_MulticameraGeometry, "struct MulticameraGeometry { geometry: Geometry3D; "
                                     "cameraGeometries: MulticameraGeometryList }"},
      {RTC::_tc_Waypoint2D, "struct Waypoint2D { target: Pose2D; distanceTolerance: double; "
                            "headingTolerance: double; timeLimit: Time; maxSpeed: Velocity2D }"},
      {RTC::_tc_Waypoint2DList, "typedef Waypoint2DList sequence<Waypoint2D>"},
      {RTC::_tc_Path2D, "struct Path2D { tm: Time; waypoints: Waypoint2DList }"},
      {RTC::_tc_Waypoint3D, "struct Waypoint3D { target: Pose3D; distanceTolerance: double; "
                            "headingTolerance: double; timeLimit: Time; maxSpeed: Velocity3D }"},
      {RTC::_tc_Waypoint3DList, "typedef Waypoint3DList sequence<Waypoint3D>"},
      {RTC::_tc_Path3D, "struct Path3D { tm: Time; waypoints: Waypoint3DList }"},
      {RTC::_tc_PointCloudPoint, "struct PointCloudPoint { point: Point3D; colour: RGBColour }"},
      {RTC::_tc_PointCloudPointList, "typedef PointCloudPointList sequence<PointCloudPoint>"},
      {RTC::_tc_PointCloud, "struct PointCloud { tm: Time; points: PointCloudPointList }"},
      {RTC::_tc_PanTiltAngles, "struct PanTiltAngles { tm: Time; pan: double; tilt: double }"},
      {RTC::_tc_PanTiltState, "struct PanTiltState { tm: Time; angles: PanTiltAngles; panSpeed: "
                              "double; tiltSpeed: double }"},
      {RTC::_tc_ElementGeometryList, "typedef ElementGeometryList sequence<Geometry3D>"},
      {RTC::_tc_RangerGeometry,
       "struct RangerGeometry { geometry: Geometry3D; elementGeometries: ElementGeometryList }"},
      {RTC::_tc_RangerConfig,
       "struct RangerConfig { minAngle: double; maxAngle: double; angularRes: double; minRange: "
       "double; maxRange: double; rangeRes: double; frequency: double }"},
      {RTC::_tc_RangeList, "typedef RangeList sequence<double>"},
      {RTC::_tc_RangeData, "struct RangeData { tm: Time; ranges: RangeList; geometry: "
                           "RangerGeometry; config: RangerConfig }"},
      {RTC::_tc_IntensityList, "typedef IntensityList sequence<double>"},
      {RTC::_tc_IntensityData, "struct IntensityData { tm: Time; intensities: IntensityList; "
                               "geometry: RangerGeometry; config: RangerConfig }"},
      {RTC::_tc_RFIDTagData, "typedef RFIDTagData sequence<octet>"},
    };
    for (const Case& c : cases)
      {
        // The expected signature labels the failure, so the declaration concerned can be found
        // even if the TypeCode carries another name.
        SCOPED_TRACE(c.signature);
        EXPECT_EQ(dataTypeSignature(c.typeCode), c.signature);
        // The signature holds just the simple name of the type itself, so a wrong prefix on its
        // own id would not show there. This builds the full id from the name, for example
        // "IDL:RTC/OAP:1.0", and compares it.
        EXPECT_EQ(std::string(c.typeCode->id()),
                  std::string("IDL:RTC/") + c.typeCode->name() + ":1.0");
      }
  }

  // The data types travel in port messages as CDR and inside Any values; the
  // image type with its anonymous pixel sequence comes back whole.
  TEST(IdlRepositoryIds, CameraImageTravelsInsideAnAny)
  {
    // CameraImage combines a nested struct, short integers, a string, a double and an unnamed
    // sequence, so one round trip passes through several kinds of encoding. The values are
    // non-zero so that a member left at a default is noticed where it is checked.
    RTC::CameraImage image;
    image.tm.sec = 7;
    image.tm.nsec = 9;
    image.width = 2;
    image.height = 1;
    image.bpp = 24;
    // Assigning a literal makes the member store its own copy, so nothing has to be duplicated by
    // hand.
    image.format = "bitmap";
    image.fDiv = 0.5;
    // Two pixels by one row at 24 bits each make 48 bits, hence 6 octets. The length must be set
    // first, since assigning to an element does not extend the sequence.
    image.pixels.length(6);
    for (CORBA::ULong i = 0; i < 6; ++i)
      {
        // Gives 0, 40, 80, 120, 160 and 200. All differ and fit an octet, and the last two lie
        // above 127, so treating them as signed characters would change them.
        image.pixels[i] = static_cast<CORBA::Octet>(i * 40);
      }
    CORBA::Any any;
    // Inserting by reference copies the image, so the Any holds its own and the local one stays
    // usable.
    any <<= image;
    const RTC::CameraImage* back = nullptr;
    // On success the pointer leads into storage that the Any owns: it must not be deleted and is
    // valid only while the Any lives unchanged. The check is fatal because back stays null when
    // the extraction fails and the lines below dereference it.
    ASSERT_TRUE(any >>= back);
    EXPECT_EQ(back->tm.sec, 7u);
    EXPECT_EQ(back->width, 2);
    EXPECT_STREQ(back->format.in(), "bitmap");
    // Fatal so that the last element is read only if it exists.
    ASSERT_EQ(back->pixels.length(), 6u);
    // The last octet, 5 times 40, shows that the sequence arrived to its end and that a value
    // above 127 survived.
    EXPECT_EQ(back->pixels[5], 200);
  }

} // namespace
