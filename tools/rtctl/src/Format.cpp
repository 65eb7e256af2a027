/*
 * Turns the inspected structs into the text a user reads: a line for a listing entry, a full
 * report for a component, or its configuration sets alone. The functions build and return strings
 * and call nothing remote. The component report is put together from the helpers for contexts,
 * ports and sets, which share alignedPairs for their "key  value" blocks. Fields that could not be
 * filled show as "-", "none" or a problem text, so a partly read component still prints.
 */
#include "rtctl/Format.h"

#include <algorithm>
#include <sstream>

namespace rtctl
{
  namespace
  {

    constexpr const char* hiddenMark = "__";
    constexpr std::size_t stateColumnWidth = 10;

    // "key  value" lines with the values aligned, each line indented.
    std::string alignedPairs(const PropertyList& pairs, const std::string& indent)
    {
      // The longest key sets the column, so the padding below cannot go negative. With
      // "Subscription types" (18) as the longest key, "Data type" (9) is followed by 18 - 9 + 2 =
      // 11 spaces.
      std::size_t width = 0;
      for (const auto& entry : pairs)
        width = std::max(width, entry.first.size());
      std::string text;
      for (const auto& entry : pairs)
        text += indent + entry.first + std::string(width - entry.first.size() + 2, ' ') +
                entry.second + "\n";
      return text;
    }

    std::string formatRate(double rate)
    {
      // Stream output drops trailing zeros: 1000.0 prints as "1000", where std::to_string would
      // give "1000.000000".
      std::ostringstream text;
      text << rate;
      return text.str();
    }

    std::string formatContext(const ContextInfo& context)
    {
      std::string line = "    " + std::to_string(context.index) + "  " +
                         (context.owned ? "owned" : "participating") + "  handle " +
                         std::to_string(context.handle);
      // Reading the context stopped at a failure, so kind, rate, state and owner may be unset; the
      // problem is printed in their place.
      if (!context.problem.empty())
        return line + "  " + context.problem + "\n";
      line += "  " + context.kind + "  rate " + formatRate(context.rate) + "  " +
              (context.running ? "running" : "stopped") + "  " + context.state;
      line += "  owner " + (context.owner.empty() ? std::string("-") : context.owner);
      return line + "\n";
    }

    std::string formatConnection(const ConnectionInfo& connection)
    {
      std::string line = "        " + connection.id + "  " + connection.name + "  ->";
      for (const std::string& peer : connection.peers)
        line += " " + peer;
      return line + "  (" + formatConnectionKind(connection) + ")\n";
    }

    std::string formatPort(const PortInfo& port)
    {
      const PropertyList& props = port.properties;
      std::string text =
        "    " + shortPortName(port.name) + "  " + propertyValue(props, keys::portType) + "\n";
      text += alignedPairs({{"Data type", propertyValue(props, keys::dataType)},
                            {"Interface types", propertyValue(props, keys::interfaceType)},
                            {"Dataflow types", propertyValue(props, keys::dataflowType)},
                            {"Subscription types", propertyValue(props, keys::subscriptionType)}},
                           "      ");
      if (port.connections.empty())
        return text + "      Connections: none\n";
      text += "      Connections:\n";
      for (const ConnectionInfo& connection : port.connections)
        text += formatConnection(connection);
      return text;
    }

    std::string formatSet(const ConfigSetInfo& set, bool active, const std::string& indent)
    {
      // The blank for an inactive set is as wide as the "*", which keeps the ids in one column.
      return indent + (active ? "*" : " ") + set.id + "\n" +
             alignedPairs(set.values, indent + "   ");
    }

    std::string indentedConfiguration(const ConfigurationInfo& configuration, bool showHidden,
                                      const std::string& indent)
    {
      std::string text;
      // If the active set is itself hidden and hidden sets are not shown, no printed set carries
      // the "*".
      for (const ConfigSetInfo& set : configuration.sets)
        if (showHidden || !isHiddenSetName(set.id))
          text += formatSet(set, set.id == configuration.activeSet, indent);
      return text;
    }

  } // namespace

  bool isHiddenSetName(const std::string& name)
  {
    const std::string mark = hiddenMark;
    // The length test keeps the two marks from sharing characters: "____" is hidden, "___" is not,
    // and neither is "__x", which lacks the closing mark.
    return name.size() >= 2 * mark.size() && name.compare(0, mark.size(), mark) == 0 &&
           name.compare(name.size() - mark.size(), mark.size(), mark) == 0;
  }

  std::string formatListingEntry(const ListingEntry& entry, bool longFormat)
  {
    std::string name = entry.name;
    std::string state = "-";
    // The short format returns the decorated name alone, so a zombie can still be told by its "*"
    // and a context by its "/". The state text is used in the long format only.
    switch (entry.type)
      {
      case EntryType::Context:
        name += "/";
        break;
      case EntryType::Zombie:
        name = "*" + name;
        state = "Zombie";
        break;
      case EntryType::NotAnswering:
        state = "NoAnswer";
        break;
      case EntryType::Manager:
        state = "Manager";
        break;
      case EntryType::Component:
        state = entry.state;
        break;
      case EntryType::Other:
        break;
      }
    if (!longFormat)
      return name;
    // Pads the state to 10 columns, or to one more than its length if that is greater, so a space
    // always stands before the name: "Manager" gets 3 spaces, a 12-letter state gets 1.
    state.resize(std::max(state.size() + 1, stateColumnWidth), ' ');
    return state + name;
  }

  std::string formatConfiguration(const ConfigurationInfo& configuration, bool showHidden)
  {
    return indentedConfiguration(configuration, showHidden, "");
  }

  std::string formatConnectionKind(const ConnectionInfo& connection)
  {
    auto shown = [](const std::string& value) { return value.empty() ? std::string("-") : value; };
    std::string kind = shown(connection.dataflowType) + ", " + shown(connection.interfaceType);
    // A subscription type is left out for pull connections: "push, corba_cdr, new" but "pull,
    // corba_cdr". The graph's edge labels use this same text.
    if (connection.dataflowType != "pull")
      kind += ", " + shown(connection.subscriptionType);
    return kind;
  }

  std::string formatComponent(const ComponentInfo& component, bool showHiddenSets)
  {
    std::string text = component.name + "\n";
    text += alignedPairs({{"Instance name", component.instanceName},
                          {"Type name", component.typeName},
                          {"Description", component.description},
                          {"Version", component.version},
                          {"Vendor", component.vendor},
                          {"Category", component.category}},
                         "  ");

    text += component.contexts.empty() ? "  Execution contexts: none\n" : "  Execution contexts:\n";
    for (const ContextInfo& context : component.contexts)
      text += formatContext(context);

    text += component.ports.empty() ? "  Ports: none\n" : "  Ports:\n";
    for (const PortInfo& port : component.ports)
      text += formatPort(port);

    // Built before its heading, because filtering may leave nothing: a component with hidden sets
    // only is reported as having none.
    const std::string sets = indentedConfiguration(component.configuration, showHiddenSets, "    ");
    text += sets.empty() ? "  Configuration sets: none\n" : "  Configuration sets:\n" + sets;
    return text;
  }

} // namespace rtctl
