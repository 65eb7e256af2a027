// coil::Properties::load on arbitrary text. Whatever it makes of the text,
// writing the result with list() and loading that again must give back
// every value at the same node, and the leaf keys it hands out must lead
// back to their leaves.
#include "FuzzInput.h"

#include <coil/Properties.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
  typedef std::map<std::vector<std::string>, std::string> ValuesByPath;

  // Every node with a non-empty value, keyed by the node names from the root.
  void collectValues(const coil::Properties& node, std::vector<std::string>& path,
                     ValuesByPath& values)
  {
    for (const coil::Properties* child : node.getLeaf())
      {
        path.push_back(child->getName());
        if (!child->getValue().empty())
          values[path] = child->getValue();
        collectValues(*child, path, values);
        path.pop_back();
      }
  }

  ValuesByPath valuesOf(const coil::Properties& root)
  {
    ValuesByPath values;
    std::vector<std::string> path;
    collectValues(root, path, values);
    return values;
  }

  std::string listed(const coil::Properties& prop)
  {
    std::ostringstream out;
    prop.list(out);
    return out.str();
  }

  coil::Properties loaded(const std::string& text)
  {
    coil::Properties prop;
    std::istringstream in(text);
    prop.load(in);
    return prop;
  }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const coil::Properties first = loaded(std::string(reinterpret_cast<const char*>(data), size));

  for (const std::string& key : first.propertyNames())
    {
      const coil::Properties* leaf = first.findNode(key);
      FUZZ_CHECK(leaf != nullptr);
      FUZZ_CHECK(leaf->getLeaf().empty());
    }

  const std::string text = listed(first);
  const coil::Properties second = loaded(text);
  FUZZ_CHECK(valuesOf(second) == valuesOf(first));
  FUZZ_CHECK(listed(second) == text);

  std::ostringstream dump;
  dump << first;
  return 0;
}
