// What the manager knows of each component: one record per component, from
// its creation (or registration) until it is destroyed, in one table under
// one lock.
#ifndef RTM_DETAIL_COMPONENTREGISTRY_H
#define RTM_DETAIL_COMPONENTREGISTRY_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace RTC
{
  class FactoryBase;
  class RTObject_impl;

  namespace detail
  {
    enum class ComponentState
    {
      // Made by a factory or registered by its owner; not finalised.
      Created,
      // Finalised and queued: the manager's cleanup destroys it.
      PendingDeletion,
      // Finalised and taken from the queue: being destroyed, or kept for the
      // end of the shut-down because requests still ran in it.
      Finalised,
      // Not finalised, and not to be destroyed while the POA serves (its
      // configuration, initialisation or exit failed): kept for the end of
      // the shut-down.
      Orphaned
    };

    // Every operation takes the registry's lock, a leaf lock but for the
    // maintenance thread's wait on it; a component is only called under it
    // where a record of it exists (a record goes before its component is
    // destroyed).
    class ComponentRegistry
    {
    public:
      using Clock = std::chrono::steady_clock;

      ComponentRegistry() = default;
      ComponentRegistry(const ComponentRegistry&) = delete;
      ComponentRegistry& operator=(const ComponentRegistry&) = delete;

      // A component a factory has just made, under the instance name it has
      // so far and with no execution-context type yet.
      void addCreated(RTObject_impl* comp, FactoryBase* factory, const std::string& instanceName);
      // Records the instance name and execution-context type a created
      // component ended its configuration with.
      void describe(RTObject_impl* comp, const std::string& instanceName,
                    const std::string& contextType);

      // Lists the component (last in the order of registration); false
      // when it is listed already.
      bool enlist(RTObject_impl* comp);
      // Takes it off the list; false when it is not listed. A component
      // its owner registered, and that is not finalised, is forgotten.
      bool delist(RTObject_impl* comp);
      // The listed components, in the order of registration.
      std::vector<RTObject_impl*> listed();
      // Calls `visit` with each listed component under the registry's lock:
      // none of them can be destroyed meanwhile. `visit` must not call the
      // manager.
      void visitListed(const std::function<void(RTObject_impl*)>& visit);

      // Whether the component was made by one of this manager's factories,
      // is listed or is finalised and not yet destroyed.
      bool knows(RTObject_impl* comp);
      bool isFinalised(RTObject_impl* comp);

      // Marks the component finalised and queues it for deletion; false
      // when it was finalised already.
      bool queueFinalised(RTObject_impl* comp);
      // Whether a component is queued.
      bool hasQueued();
      // The queued component queued first, now no longer queued; null when
      // none is queued.
      RTObject_impl* takeQueued();
      // Keeps a component that cannot be destroyed now for the end of the
      // shut-down (not queued any more). Nothing when it has no record.
      void keep(RTObject_impl* comp);
      // Removes the component's record, before it is destroyed; its
      // factory, null when the component was not made by this manager.
      FactoryBase* forget(RTObject_impl* comp);

      // True when no component is listed.
      bool noneListed();
      // True when no component is listed and none is queued.
      bool noneListedOrQueued();
      // The listed components, then the queued ones that are not listed.
      std::vector<RTObject_impl*> listedAndQueued();
      // The instance names of the components made by one of `factories` or
      // created to run in one of `contextTypes`.
      std::vector<std::string> madeWith(const std::set<const FactoryBase*>& factories,
                                        const std::set<std::string>& contextTypes);
      // The instance names of the listed components, then of the kept ones.
      std::vector<std::string> unfinishedNames();
      // The kept components a factory made, with their factories, for
      // destruction; every record but those of listed components goes, and
      // those are forgotten as made by a factory.
      std::vector<std::pair<RTObject_impl*, FactoryBase*>> takeKept();

      // For the manager's maintenance thread: returns once a component is
      // queued or `until` has passed (at once when one is queued already);
      // false, at once, after stopWaiting().
      bool waitForQueued(Clock::time_point until);
      void stopWaiting();

    private:
      struct Record
      {
        RTObject_impl* component;
        // Null when the component's owner registered it: the owner deletes
        // it.
        FactoryBase* factory;
        // As the component was when its creation ended its configuration.
        std::string instanceName;
        std::string contextType;
        ComponentState state;
        bool listed;
        // The order of queueing, among the queued records.
        std::uint64_t queuedAt;
      };

      // The record of `comp`, or m_records.end().
      std::vector<Record>::iterator find(RTObject_impl* comp);
      Record& recordOf(RTObject_impl* comp);
      bool anyQueued();
      static bool isFinalised(const Record& record);
      static bool isKept(const Record& record);

      std::mutex m_mutex;
      std::condition_variable m_queued;
      // The listed records are in the order of registration.
      std::vector<Record> m_records;
      std::uint64_t m_queueCount = 0;
      bool m_waitingStopped = false;
    };
  } // namespace detail
} // namespace RTC

#endif
