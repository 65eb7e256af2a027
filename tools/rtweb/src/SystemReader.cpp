#include "detail/SystemReader.h"

#include <omniORB4/Naming.hh>

#include <algorithm>
#include <map>

#include "detail/ComponentClient.h"
#include "detail/Inspect.h"
#include "detail/NameServer.h"
#include "detail/ParallelWork.h"
#include "detail/RemoteCall.h"
#include "detail/StepContextClient.h"
#include "detail/ToolError.h"
#include "rtctl/PortProperties.h"

namespace rtweb
{
  namespace detail
  {
    namespace
    {
      using nlohmann::json;
      using rtctl::ObjectPath;

      constexpr const char* componentKind = "rtc";
      constexpr const char* managerKind = "mgr";
      constexpr const char* imageType = "IDL:RTC/Timed_cvMat:1.0";
      // Naming contexts nest this deep at most; deeper ones are not read.
      constexpr int deepestContext = 8;
      // Components asked at once: one that does not answer costs its
      // thread a call bound, not the whole reading.
      constexpr std::size_t readingThreads = 8;

      // Collects the component paths below a context. Contexts reachable
      // under several names (or through a cycle) are read once. A binding
      // of a context may be typed as an object (the middleware binds its
      // host contexts so), so every binding that is no component or manager
      // is asked whether it is a context.
      class ComponentCollector
      {
      public:
        explicit ComponentCollector(rtctl::detail::NameServer& server) : m_server(server) {}

        void collect(const ObjectPath& path, CosNaming::NamingContext_ptr context, int depth)
        {
          if (depth > deepestContext || seen(context))
            return;
          m_visited.push_back(CosNaming::NamingContext::_duplicate(context));
          for (const rtctl::detail::Binding& binding : m_server.list(context, path))
            {
              const ObjectPath child = path.child(binding.name);
              if (binding.name.kind == componentKind)
                m_components.push_back(child);
              else if (binding.name.kind != managerKind)
                descend(child, depth);
            }
        }

        const std::vector<ObjectPath>& components() const { return m_components; }

      private:
        void descend(const ObjectPath& child, int depth)
        {
          try
            {
              CORBA::Object_var object = m_server.resolve(child);
              CosNaming::NamingContext_var context = rtctl::detail::remoteCall(
                child.text(), "_is_a", [&] { return CosNaming::NamingContext::_narrow(object); });
              if (!CORBA::is_nil(context))
                collect(child, context, depth + 1);
            }
          catch (const rtctl::detail::ToolError&)
            {
              // An entry that went away or does not answer is no context to read.
            }
        }

        bool seen(CosNaming::NamingContext_ptr context) const
        {
          return std::any_of(m_visited.begin(), m_visited.end(),
                             [&](const CosNaming::NamingContext_var& known) {
                               return known->_is_equivalent(context);
                             });
        }

        rtctl::detail::NameServer& m_server;
        std::vector<CosNaming::NamingContext_var> m_visited;
        std::vector<ObjectPath> m_components;
      };

      json propertiesJson(const rtctl::PropertyList& properties)
      {
        json object = json::object();
        for (const auto& property : properties)
          object[property.first] = property.second;
        return object;
      }

      json portJson(const rtctl::PortInfo& port)
      {
        const std::string dataType = rtctl::propertyValue(port.properties, rtctl::keys::dataType);
        json connections = json::array();
        for (const rtctl::ConnectionInfo& connection : port.connections)
          connections.push_back({{"id", connection.id},
                                 {"name", connection.name},
                                 {"peers", connection.peers},
                                 {"dataflowType", connection.dataflowType},
                                 {"interfaceType", connection.interfaceType},
                                 {"subscriptionType", connection.subscriptionType}});
        return {{"name", rtctl::shortPortName(port.name)},
                {"fullName", port.name},
                {"portType", rtctl::propertyValue(port.properties, rtctl::keys::portType)},
                {"dataType", dataType},
                {"isImage", dataType == imageType},
                {"properties", propertiesJson(port.properties)},
                {"connections", connections}};
      }

      json contextJson(const rtctl::ContextInfo& context)
      {
        return {{"index", context.index}, {"owned", context.owned},     {"kind", context.kind},
                {"rate", context.rate},   {"running", context.running}, {"state", context.state},
                {"owner", context.owner}, {"problem", context.problem}};
      }

      json configurationJson(const rtctl::ConfigurationInfo& configuration)
      {
        json sets = json::array();
        for (const rtctl::ConfigSetInfo& set : configuration.sets)
          sets.push_back({{"id", set.id}, {"values", propertiesJson(set.values)}});
        return {{"activeSet", configuration.activeSet}, {"sets", sets}};
      }

      json stepTimeJson(const rtctl::StepTime& time)
      {
        return time.sec + time.nsec / 1e9;
      }

      // The step status of a component whose first context is a stepwise
      // master; null for any other component.
      json stepwiseJson(CORBA::ORB_ptr orb, const rtctl::detail::ComponentClient& component)
      {
        try
          {
            const auto context = rtctl::detail::StepContextClient::of(orb, component);
            if (!context.publishesMaster())
              return nullptr;
            const boost::optional<rtctl::CoordinationStatus> status = context.statusUnlessBusy();
            json members = json::array();
            for (const rtctl::StepMemberReport& member : context.members())
              {
                const boost::optional<long> counter = context.individualCounter(member.name);
                members.push_back({{"name", member.name},
                                   {"counter", counter ? json(*counter) : json(nullptr)},
                                   {"status", rtctl::statusName(member.status)},
                                   {"gross", stepTimeJson(member.gross)},
                                   {"net", stepTimeJson(member.net)}});
              }
            return {{"status", status ? json(rtctl::statusName(*status)) : json("busy")},
                    {"commonCounter", context.commonCounter()},
                    {"loopHeldBy", context.memberHoldingLoop()},
                    {"members", members}};
          }
        catch (const rtctl::detail::ToolError&)
          {
            return nullptr;
          }
      }

      void markNotAnswering(json& entry, const std::string& problem)
      {
        entry.update({{"answering", false},
                      {"problem", problem},
                      {"state", "NotAnswering"},
                      {"ports", json::array()},
                      {"stepwise", nullptr}});
      }

      json componentJson(CORBA::ORB_ptr orb, rtctl::detail::NameServer& server,
                         const ObjectPath& path)
      {
        json entry = {{"path", path.text()},
                      {"name", rtctl::formatNameComponent(path.names.back())}};
        try
          {
            const auto component = rtctl::detail::ComponentClient::resolve(server, path);
            const rtctl::ComponentInfo info =
              rtctl::detail::inspectComponent(component, entry["name"]);
            json contexts = json::array();
            for (const rtctl::ContextInfo& context : info.contexts)
              contexts.push_back(contextJson(context));
            json ports = json::array();
            for (const rtctl::PortInfo& port : info.ports)
              ports.push_back(portJson(port));
            entry.update({{"answering", true},
                          {"problem", ""},
                          {"instanceName", info.instanceName},
                          {"typeName", info.typeName},
                          {"description", info.description},
                          {"version", info.version},
                          {"vendor", info.vendor},
                          {"category", info.category},
                          {"state", info.contexts.empty() || !info.contexts[0].problem.empty()
                                      ? "Unknown"
                                      : info.contexts[0].state},
                          {"contexts", contexts},
                          {"ports", ports},
                          {"configuration", configurationJson(info.configuration)},
                          {"stepwise", stepwiseJson(orb, component)}});
          }
        catch (const std::exception& failure)
          {
            // A ToolError names the call that failed; anything else is a
            // fault of this component's answers, not of the reading.
            markNotAnswering(entry, failure.what());
          }
        catch (const CORBA::SystemException& failure)
          {
            markNotAnswering(entry, path.text() + ": " + failure._name());
          }
        return entry;
      }

      struct Found
      {
        rtctl::detail::NameServer* server;
        ObjectPath path;
      };

      // Every component read by up to readingThreads threads at once.
      json readComponents(CORBA::ORB_ptr orb, const std::vector<Found>& found)
      {
        std::vector<json> entries(found.size());
        rtctl::detail::runInParallel(found.size(), readingThreads, [&](std::size_t i) {
          entries[i] = componentJson(orb, *found[i].server, found[i].path);
        });
        return entries;
      }

      // The graph's edges: one per connection between two listed ports, from
      // the port whose connection it is to each peer; a connection seen
      // from both of its ports is listed once.
      json connectionsOf(const json& components)
      {
        std::map<std::string, std::string> portPaths; // full port name -> "path:port"
        for (const json& component : components)
          for (const json& port : component["ports"])
            portPaths[port["fullName"].get<std::string>()] =
              component["path"].get<std::string>() + ":" + port["name"].get<std::string>();
        json edges = json::array();
        std::map<std::string, bool> listed;
        for (const json& component : components)
          for (const json& port : component["ports"])
            for (const json& connection : port["connections"])
              for (const json& peer : connection["peers"])
                {
                  const auto peerPath = portPaths.find(peer.get<std::string>());
                  const std::string id = connection["id"];
                  if (peerPath == portPaths.end() || listed[id])
                    continue;
                  listed[id] = true;
                  std::string from =
                    component["path"].get<std::string>() + ":" + port["name"].get<std::string>();
                  std::string to = peerPath->second;
                  if (port["portType"] == rtctl::port_types::dataIn)
                    std::swap(from, to);
                  edges.push_back({{"id", id},
                                   {"name", connection["name"]},
                                   {"from", from},
                                   {"to", to},
                                   {"dataflowType", connection["dataflowType"]},
                                   {"interfaceType", connection["interfaceType"]},
                                   {"subscriptionType", connection["subscriptionType"]}});
                }
        return edges;
      }
    } // namespace

    nlohmann::json readSystem(CORBA::ORB_ptr orb,
                              const std::vector<rtctl::NameServerAddress>& servers)
    {
      json serverEntries = json::array();
      std::vector<std::unique_ptr<rtctl::detail::NameServer>> connected;
      std::vector<Found> found;
      for (const rtctl::NameServerAddress& address : servers)
        {
          std::string problem;
          try
            {
              connected.push_back(std::make_unique<rtctl::detail::NameServer>(orb, address));
              rtctl::detail::NameServer& server = *connected.back();
              const ObjectPath root{address, {}, {}};
              CORBA::Object_var object = server.resolve(root);
              CosNaming::NamingContext_var context = CosNaming::NamingContext::_narrow(object);
              ComponentCollector collector(server);
              collector.collect(root, context, 0);
              for (const ObjectPath& path : collector.components())
                found.push_back({&server, path});
            }
          catch (const rtctl::detail::ToolError& failure)
            {
              problem = failure.what();
            }
          catch (const CORBA::SystemException& failure)
            {
              problem = "reading name server " + address.text() + " failed: " + failure._name();
            }
          serverEntries.push_back({{"address", address.text()}, {"problem", problem}});
        }
      json components = readComponents(orb, found);
      json connections = connectionsOf(components);
      return {
        {"nameServers", serverEntries}, {"components", components}, {"connections", connections}};
    }
  } // namespace detail
} // namespace rtweb
