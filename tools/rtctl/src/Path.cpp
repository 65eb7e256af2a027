#include "rtctl/Path.h"

#include <cctype>

namespace rtctl
{
  namespace
  {

    constexpr char escapeMark = '\\';
    constexpr char pathSeparator = '/';
    constexpr char kindSeparator = '.';
    constexpr char portSeparator = ':';
    constexpr int highestPort = 65535;

    // Splits text at every unescaped occurrence of separator; escapes are kept.
    std::vector<std::string> splitUnescaped(const std::string& text, char separator)
    {
      std::vector<std::string> parts(1);
      for (std::size_t i = 0; i < text.size(); ++i)
        {
          if (text[i] == escapeMark && i + 1 < text.size())
            {
              parts.back() += text[i];
              parts.back() += text[++i];
            }
          else if (text[i] == separator)
            {
              parts.emplace_back();
            }
          else
            {
              parts.back() += text[i];
            }
        }
      return parts;
    }

    // Position of the first or last unescaped separator, npos if none.
    std::size_t findUnescaped(const std::string& text, char separator, bool last)
    {
      std::size_t found = std::string::npos;
      for (std::size_t i = 0; i < text.size(); ++i)
        {
          if (text[i] == escapeMark)
            {
              ++i;
            }
          else if (text[i] == separator)
            {
              found = i;
              if (!last)
                break;
            }
        }
      return found;
    }

    std::string unescape(const std::string& text)
    {
      std::string plain;
      for (std::size_t i = 0; i < text.size(); ++i)
        {
          if (text[i] == escapeMark && i + 1 < text.size())
            ++i;
          plain += text[i];
        }
      return plain;
    }

    std::string escape(const std::string& text, bool escapeDots)
    {
      std::string escaped;
      for (char c : text)
        {
          if (c == escapeMark || c == pathSeparator || c == portSeparator ||
              (escapeDots && c == kindSeparator))
            escaped += escapeMark;
          escaped += c;
        }
      return escaped;
    }

    bool endsInUnfinishedEscape(const std::string& text)
    {
      std::size_t backslashes = 0;
      for (auto it = text.rbegin(); it != text.rend() && *it == escapeMark; ++it)
        ++backslashes;
      return backslashes % 2 == 1;
    }

    tools::Result<NameComponent> parseNameComponent(const std::string& element)
    {
      const std::size_t dot = findUnescaped(element, kindSeparator, true);
      NameComponent name;
      name.id = unescape(element.substr(0, dot));
      if (dot != std::string::npos)
        name.kind = unescape(element.substr(dot + 1));
      if (name.id.empty())
        return tools::Result<NameComponent>::failure("'" + element + "' has an empty id");
      return tools::Result<NameComponent>::success(name);
    }

  } // namespace

  std::string NameServerAddress::text() const
  {
    return host + ":" + std::to_string(port);
  }

  std::string NameServerAddress::corbaloc() const
  {
    return "corbaloc::" + text() + "/NameService";
  }

  bool NameServerAddress::operator==(const NameServerAddress& other) const
  {
    return host == other.host && port == other.port;
  }

  bool NameComponent::operator==(const NameComponent& other) const
  {
    return id == other.id && kind == other.kind;
  }

  ObjectPath ObjectPath::componentPath() const
  {
    ObjectPath path = *this;
    path.port.clear();
    return path;
  }

  // Goes through componentPath so that a port on the parent is not carried over to the new name.
  ObjectPath ObjectPath::child(const NameComponent& name) const
  {
    ObjectPath path = componentPath();
    path.names.push_back(name);
    return path;
  }

  std::string ObjectPath::text() const
  {
    std::string result = "/" + server.text();
    for (const NameComponent& name : names)
      result += "/" + formatNameComponent(name);
    if (isPortPath())
      result += portSeparator + escape(port, false);
    return result;
  }

  tools::Result<NameServerAddress> parseNameServerAddress(const std::string& text)
  {
    using R = tools::Result<NameServerAddress>;
    NameServerAddress address;
    const std::size_t colon = text.rfind(portSeparator);
    address.host = text.substr(0, colon);
    if (address.host.empty())
      return R::failure("name server '" + text + "' has no host");
    if (colon == std::string::npos)
      return R::success(address);

    const std::string port = text.substr(colon + 1);
    bool digits = !port.empty() && port.size() <= 5;
    for (char c : port)
      digits = digits && std::isdigit(static_cast<unsigned char>(c));
    const int number = digits ? std::stoi(port) : 0;
    if (number < 1 || number > highestPort)
      return R::failure("name server '" + text + "' has a bad port '" + port + "'");
    address.port = number;
    return R::success(address);
  }

  tools::Result<ObjectPath> parsePath(const std::string& text,
                                      const NameServerAddress& defaultServer)
  {
    using R = tools::Result<ObjectPath>;
    const auto bad = [&text](const std::string& reason) {
      return R::failure("bad path '" + text + "': " + reason);
    };
    if (endsInUnfinishedEscape(text))
      return bad("it ends in an unfinished escape");

    std::vector<std::string> elements = splitUnescaped(text, pathSeparator);
    ObjectPath path;
    path.server = defaultServer;
    const bool absolute = !text.empty() && text.front() == pathSeparator;
    if (absolute)
      {
        elements.erase(elements.begin()); // the empty text before the leading '/'
        if (elements.empty() || elements.front().empty())
          return bad("an absolute path starts with a name server, as in /host[:port]/...");
        const tools::Result<NameServerAddress> server = parseNameServerAddress(elements.front());
        if (!server.ok())
          return bad(server.error());
        path.server = server.value();
        elements.erase(elements.begin());
      }

    std::vector<std::string> nonEmpty;
    for (const std::string& element : elements)
      if (!element.empty())
        nonEmpty.push_back(element);

    if (!nonEmpty.empty())
      {
        std::string& last = nonEmpty.back();
        const std::size_t colon = findUnescaped(last, portSeparator, false);
        if (colon != std::string::npos)
          {
            path.port = unescape(last.substr(colon + 1));
            last.erase(colon);
            if (path.port.empty())
              return bad("the port name after ':' is empty");
            if (last.empty())
              return bad("the port name follows no component");
          }
      }
    for (const std::string& element : nonEmpty)
      {
        const tools::Result<NameComponent> name = parseNameComponent(element);
        if (!name.ok())
          return bad(name.error());
        path.names.push_back(name.value());
      }
    return R::success(path);
  }

  std::string formatNameComponent(const NameComponent& name)
  {
    // With a kind present the separator is the last '.', so dots inside the
    // id stay readable ("host.example.com.host_cxt").
    if (name.kind.empty())
      return escape(name.id, true);
    return escape(name.id, false) + kindSeparator + escape(name.kind, true);
  }

} // namespace rtctl
