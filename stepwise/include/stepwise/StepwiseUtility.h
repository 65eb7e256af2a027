// Finding the master stepwise context of a distributed system through the
// naming service and execution-context profiles, and the calls that
// components and contexts make to other stepwise contexts.
//
// All messages go to one process-wide logger, "StepwiseUtility", which
// exists from static initialisation on and does not create the manager.
// The ORB used is the manager's. Unless stated otherwise, exceptions of
// remote calls pass to the caller.
#ifndef STEPWISE_STEPWISEUTILITY_H
#define STEPWISE_STEPWISEUTILITY_H

#include <rtm/RTObject.h>

#include "StepwiseExecutionContext.hh"

#include <string>
#include <vector>

namespace stepwise
{
  class NamingBrowser;

  // True when a stepwise master may execute the component: its own context
  // ("exec_cxt.periodic.type") is the stepwise context, or it takes part in
  // another component's context (a master adds its participants so).
  bool mayBeSteppedByMaster(RTC::RTObject_impl& component);

  // Reports to the master context that `component` found no input data:
  // notify_no_data with the component's naming name, waiting for the reply.
  // Only a component that mayBeSteppedByMaster looks for one (searching on
  // behalf of any other would only load the naming service and every
  // component registered there); for any other nothing happens.
  // Without a master nothing is sent or logged. A component without exactly
  // one naming name is reported at error level ("NamingNames[<count>]"
  // followed by each name and ",") and nothing is sent. A master that has
  // gone away makes this raise the CORBA system exception of the call.
  void notifyNoData(RTC::RTObject_impl& component);

  // The master's service, borrowed (never release it); nil while no master
  // is known. Until one is found a call searches the naming services, but
  // after a search that found none (or failed) the next one waits
  // "stepwise.master_search_interval" seconds (default 1; 0 searches on
  // every call): until then the calls return nil without a remote call.
  // The first master found stays for the rest of the process.
  //
  // The configured naming services ("corba.nameservers") are browsed in
  // turn and the first that holds a master gives it; within one service
  // the last usable master in browse order is taken. A service that cannot
  // be browsed is skipped, with one WARN until it answers again; only when
  // none could be browsed does the last failure pass to the caller. Safe
  // to call from several threads.
  RTC::StepwiseExecutionContextService_ptr getMasterService();

  // The stepwise service of the component's first owned context, from that
  // context's "IOR" profile property; nil when the component owns no
  // context or the context publishes no service. A new reference.
  RTC::StepwiseExecutionContextService_ptr
  getComponentStepwiseService(RTC::LightweightRTObject_ptr component);

  // The first of the component's owned contexts; nil for a nil component
  // or an empty list. A new reference.
  RTC::ExecutionContext_ptr getFirstOwnedContext(RTC::LightweightRTObject_ptr component);

  // The service named by the profile's "IOR" property; nil, without asking
  // the ORB, when the property is absent or empty, and nil when the object
  // is no stepwise service. A new reference. An unparsable text raises the
  // ORB's exception.
  RTC::StepwiseExecutionContextService_ptr
  getServiceFromProfile(const RTC::ExecutionContextProfile& profile);

  // True when the context's profile has a non-empty "IOR" and "IsMaster"
  // exactly "True"; `ior` then receives the "IOR" text (it is left alone
  // otherwise). A context that is no RTC::ExecutionContextService is no
  // master.
  bool isMasterContext(RTC::ExecutionContext_ptr context, std::string& ior);

  // The component bound under `name` (a stringified naming name) if it is
  // alive in its first owned context; nil otherwise. Catches every
  // exception: naming exceptions are logged ("NotFound: ",
  // "CannotProceed: ", "InvalidName: "), CORBA::TRANSIENT is not, anything
  // else is logged as "unknown error". A new reference.
  // Names are looked up in the first configured naming service, or in the
  // one of `browser`.
  RTC::LightweightRTObject_ptr findAliveComponent(const std::string& name);
  RTC::LightweightRTObject_ptr findAliveComponent(NamingBrowser& browser, const std::string& name);

  // Every component bound in the first configured naming service, or in the
  // one of `browser` (kind "rtc"), in browse order.
  std::vector<std::string> listComponentNames();
  std::vector<std::string> listComponentNames(NamingBrowser& browser);
} // namespace stepwise

#endif // STEPWISE_STEPWISEUTILITY_H
