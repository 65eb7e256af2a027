/*
 * Keeps configuration values in a tree of named nodes addressed by dotted keys. A parent owns its
 * children through m_leaf and each child points back through m_root, so both links have to change
 * together. Const lookups go through findNode and create nothing; writes go through getNode, which
 * adds the missing nodes of the path. A node with an empty value reads as its default. load joins
 * continued lines and passes them to storeEntry, while listNodes writes the text form with the
 * matching escapes.
 */
#include <coil/Properties.h>

#include <algorithm>
#include <istream>
#include <ostream>
#include <utility>

#include <coil/stringutil.h>

#include "detail/PropertyKey.h"

namespace coil
{
  namespace
  {
    // Lookups return this by reference for a missing node, so it has to outlive every call.
    const std::string emptyString;

    // text must not be null; setDefaults checks both pointers before calling.
    std::string trimmed(const char* text)
    {
      std::string s(text);
      eraseBothEndsBlank(s);
      return s;
    }

    // Whether a physical line ends in a backslash that joins the next one.
    bool continues(const std::string& line)
    {
      // Backslashes pair up: a line ending in two of them holds an escaped backslash and does not
      // continue.
      return !line.empty() && line.back() == '\\' && !isEscaped(line, line.size() - 1);
    }

    bool isCommentLine(const std::string& line)
    {
      return !line.empty() && (line[0] == '#' || line[0] == '!');
    }
  } // namespace

  Properties::Properties(const char* key, const char* value)
    : m_name(key ? key : ""), m_value(value ? value : ""), m_root(nullptr)
  {
  }

  Properties::Properties(const std::map<std::string, std::string>& defaults) : m_root(nullptr)
  {
    for (const auto& entry : defaults)
      setDefault(entry.first, entry.second);
  }

  Properties::Properties(const char* defaults[], long num) : m_root(nullptr)
  {
    setDefaults(defaults, num);
  }

  // The copy is a root of its own: it gets a deep copy of the children but not the parent link.
  Properties::Properties(const Properties& prop)
    : m_name(prop.m_name), m_value(prop.m_value), m_default(prop.m_default), m_root(nullptr)
  {
    copyChildrenFrom(prop);
  }

  // Leaves m_root alone, so a node assigned to inside a tree stays in its parent's list, under the
  // name taken from prop.
  Properties& Properties::operator=(const Properties& prop)
  {
    if (this == &prop)
      return *this;
    // Copy first: prop may be a node of this very tree.
    Properties copy(prop);
    clear();
    m_name = copy.m_name;
    m_value = copy.m_value;
    m_default = copy.m_default;
    // The swap leaves copy without children to delete; those taken over still point to copy and
    // must be turned to this node.
    m_leaf.swap(copy.m_leaf);
    for (Properties* child : m_leaf)
      child->m_root = this;
    return *this;
  }

  // Deletes the subtree, then leaves the parent's list, so deleting a single node leaves no
  // dangling pointer in m_leaf.
  Properties::~Properties()
  {
    clear();
    detachFromRoot();
  }

  void Properties::copyChildrenFrom(const Properties& prop)
  {
    for (const Properties* child : prop.m_leaf)
      {
        // The copy constructor calls back here, so the recursion clones all levels below.
        Properties* copy = new Properties(*child);
        copy->m_root = this;
        m_leaf.push_back(copy);
      }
  }

  // Does nothing for a root. Afterwards the former parent no longer deletes this node.
  void Properties::detachFromRoot()
  {
    if (m_root == nullptr)
      return;
    std::vector<Properties*>& siblings = m_root->m_leaf;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_root = nullptr;
  }

  // ---------------------------------------------------------------- values

  const std::string& Properties::getProperty(const std::string& key) const
  {
    const Properties* node = findNode(key);
    if (node == nullptr)
      return emptyString;
    // Empty counts as unset: a key set to "" reads as its default.
    return node->m_value.empty() ? node->m_default : node->m_value;
  }

  // The result may refer to def itself, so def must outlive the returned reference.
  const std::string& Properties::getProperty(const std::string& key, const std::string& def) const
  {
    const std::string& value = getProperty(key);
    return value.empty() ? def : value;
  }

  const std::string& Properties::operator[](const std::string& key) const
  {
    return getProperty(key);
  }

  // Creates the node if it is missing. The caller gets a reference to m_value alone, so a default
  // is first copied into an empty value; later changes of that default no longer show through.
  std::string& Properties::operator[](const std::string& key)
  {
    Properties& node = getNode(key);
    if (node.m_value.empty())
      node.m_value = node.m_default;
    return node.m_value;
  }

  const std::string& Properties::getDefault(const std::string& key) const
  {
    const Properties* node = findNode(key);
    return node == nullptr ? emptyString : node->m_default;
  }

  // Returns the value held before, which is empty for a new node even if it has a default.
  std::string Properties::setProperty(const std::string& key, const std::string& value)
  {
    return std::exchange(getNode(key).m_value, value);
  }

  std::string Properties::setDefault(const std::string& key, const std::string& value)
  {
    return std::exchange(getNode(key).m_default, value);
  }

  void Properties::setDefaults(const char* defaults[], long num)
  {
    if (defaults == nullptr)
      return;
    // Keys and values alternate, and a last key without a value is left out: with num 5 the pairs
    // at 0 and 2 are read, element 4 is not.
    for (long i = 0; i + 1 < num; i += 2)
      {
        // The table ends at its first empty key, which may be its last
        // element: the value after it is never read.
        if (defaults[i] == nullptr)
          return;
        const std::string key = trimmed(defaults[i]);
        if (key.empty() || defaults[i + 1] == nullptr)
          return;
        setDefault(key, trimmed(defaults[i + 1]));
      }
  }

  // ------------------------------------------------------------- text form

  void Properties::list(std::ostream& out) const
  {
    listNodes(out, "");
  }

  // Writes only nodes with a value of their own, not bare defaults, but descends in either case,
  // since children may have values where the parent has none.
  void Properties::listNodes(std::ostream& out, const std::string& prefix) const
  {
    for (const Properties* child : m_leaf)
      {
        // The prefix ends in the dot before the child (none at the root),
        // so a first-level node with an empty name still gets its dot.
        const std::string key = prefix + detail::keyElementText(child->m_name);
        if (!child->m_value.empty())
          out << key << ": " << escape(child->m_value) << std::endl;
        child->listNodes(out, key + ".");
      }
  }

  void Properties::load(std::istream& in)
  {
    std::string entry;
    bool continued = false;
    std::string line;
    while (getlinePortable(in, line))
      {
        // Done for continuation lines too: "a: x\" followed by "  y" stores "xy" under a.
        eraseHeadBlank(line);
        // A line that follows a continuation is text, never a comment.
        if (!continued && isCommentLine(line))
          continue;
        continued = continues(line);
        if (continued)
          line.pop_back();
        entry += line;
        if (!continued)
          storeEntry(entry);
      }
    // The input may end right after a continuation: the entry is complete.
    storeEntry(entry);
  }

  // Trimming comes before unescaping, so a tab written as \t at the end of a value survives. An
  // entry with an empty key, such as a blank line, is dropped, and entry is emptied for the next
  // one.
  void Properties::storeEntry(std::string& entry)
  {
    detail::KeyValueText text = detail::splitKeyValue(entry);
    entry.clear();
    eraseBothEndsBlank(text.key);
    eraseBothEndsBlank(text.value);
    if (!text.key.empty())
      setProperty(detail::unescapeKeyText(text.key), unescape(text.value));
  }

  void Properties::store(std::ostream& out, const std::string& header) const
  {
    out << "# " << header << std::endl;
    list(out);
  }

  void Properties::save(std::ostream& out, const std::string& header) const
  {
    store(out, header);
  }

  // ------------------------------------------------------------------ tree

  std::vector<std::string> Properties::propertyNames() const
  {
    std::vector<std::string> names;
    collectLeafNames("", names);
    return names;
  }

  // Reports only nodes without children, depth first, whether or not they have a value. Dots
  // inside a name come out as "\." so that splitKey does not cut there.
  void Properties::collectLeafNames(const std::string& prefix,
                                    std::vector<std::string>& names) const
  {
    for (const Properties* child : m_leaf)
      {
        const std::string key = prefix + detail::keyElement(child->m_name);
        if (child->m_leaf.empty())
          names.push_back(key);
        else
          child->collectLeafNames(key + ".", names);
      }
  }

  // Counts leaves, not all nodes, and walks the whole tree on every call.
  int Properties::size() const
  {
    return static_cast<int>(propertyNames().size());
  }

  Properties* Properties::findChild(const std::string& name) const
  {
    for (Properties* child : m_leaf)
      if (child->m_name == name)
        return child;
    return nullptr;
  }

  Properties& Properties::childOrNew(const std::string& name)
  {
    Properties* child = findChild(name);
    if (child == nullptr)
      {
        // Not through the const char* constructor: a name may hold NULs.
        child = new Properties();
        child->m_name = name;
        child->m_root = this;
        // Appending keeps children in creation order, which is also the order of listing.
        m_leaf.push_back(child);
      }
    return *child;
  }

  // An empty list gives this node itself, so findNode has to turn away an empty key before
  // calling.
  Properties* Properties::findPath(const std::vector<std::string>& names) const
  {
    const Properties* node = this;
    for (const std::string& name : names)
      {
        node = node->findChild(name);
        if (node == nullptr)
          return nullptr;
      }
    return const_cast<Properties*>(node);
  }

  Properties& Properties::nodeOrNew(const std::vector<std::string>& names)
  {
    Properties* node = this;
    for (const std::string& name : names)
      node = &node->childOrNew(name);
    return *node;
  }

  Properties* Properties::findNode(const std::string& key) const
  {
    if (key.empty())
      return nullptr;
    return findPath(detail::splitKey(key));
  }

  // An empty key gives this node itself, as splitKey then returns no names. "a.b" creates a, then
  // b below it, where missing.
  Properties& Properties::getNode(const std::string& key)
  {
    return nodeOrNew(detail::splitKey(key));
  }

  bool Properties::createNode(const std::string& key)
  {
    if (key.empty() || findNode(key) != nullptr)
      return false;
    getNode(key);
    return true;
  }

  // Unlinks a direct child and hands it over: the caller then has to delete it. The name is
  // compared as a whole, so a dot in it does not form a path.
  Properties* Properties::removeNode(const char* leaf_name)
  {
    Properties* child = hasKey(leaf_name);
    if (child != nullptr)
      child->detachFromRoot();
    return child;
  }

  Properties* Properties::hasKey(const char* key) const
  {
    return key == nullptr ? nullptr : findChild(key);
  }

  // m_leaf is emptied and each m_root cut before the delete, so a child's destructor finds no
  // parent list to edit while the loop runs.
  void Properties::clear()
  {
    std::vector<Properties*> children;
    children.swap(m_leaf);
    for (Properties* child : children)
      {
        child->m_root = nullptr;
        delete child;
      }
  }

  Properties& Properties::operator<<(const Properties& prop)
  {
    // prop is const, so prop[key] falls back to defaults: a default there arrives here as a value.
    for (const std::string& key : prop.propertyNames())
      (*this)[key] = prop[key];
    return *this;
  }

  // ------------------------------------------------------------------ dump

  void Properties::dumpNodes(std::ostream& out, int depth) const
  {
    for (const Properties* child : m_leaf)
      {
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << "- " << child->m_name;
        // Defaults show up here, while listNodes leaves them out.
        const std::string& value = child->m_value.empty() ? child->m_default : child->m_value;
        if (!value.empty())
          out << ": " << escape(value);
        out << std::endl;
        child->dumpNodes(out, depth + 1);
      }
  }

  std::ostream& operator<<(std::ostream& out, const Properties& prop)
  {
    prop.dumpNodes(out, 0);
    return out;
  }
} // namespace coil
