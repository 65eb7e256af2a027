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

    // Calls visit(node, depth) for every node below root, parents before
    // their children, children in insertion order; depth 0 for root's own
    // children. The walk keeps its path on the heap, not on the call
    // stack: a key may have as many levels as its sender likes.
    template <class Visit>
    void forEachDescendant(const Properties& root, Visit visit)
    {
      // Each entry: a node and the index of its next child to visit.
      std::vector<std::pair<const Properties*, std::size_t>> path{{&root, 0}};
      while (!path.empty())
        {
          const Properties* parent = path.back().first;
          const std::size_t index = path.back().second++;
          if (index == parent->getLeaf().size())
            {
              path.pop_back();
              continue;
            }
          const Properties* child = parent->getLeaf()[index];
          visit(*child, path.size() - 1);
          path.emplace_back(child, 0);
        }
    }

    // The full key of each node of a walk, built in one string: the key of
    // a node at depth d is its parent's key, a dot, and its own element.
    class KeyPath
    {
    public:
      const std::string& enter(std::size_t depth, const std::string& element)
      {
        m_ends.resize(depth);
        m_key.resize(depth == 0 ? 0 : m_ends.back());
        if (depth > 0)
          m_key += '.';
        m_key += element;
        m_ends.push_back(m_key.size());
        return m_key;
      }

    private:
      std::string m_key;
      std::vector<std::size_t> m_ends; // where the key of each level ends
    };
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
    // Level by level through a list of its own, as every walk here.
    std::vector<std::pair<const Properties*, Properties*>> pending{{&prop, this}};
    while (!pending.empty())
      {
        const Properties* from = pending.back().first;
        Properties* to = pending.back().second;
        pending.pop_back();
        for (const Properties* child : from->m_leaf)
          {
            Properties* copy = new Properties();
            copy->m_name = child->m_name;
            copy->m_value = child->m_value;
            copy->m_default = child->m_default;
            copy->m_root = to;
            to->m_leaf.push_back(copy);
            pending.emplace_back(child, copy);
          }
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
    KeyPath path;
    forEachDescendant(*this, [&](const Properties& node, std::size_t depth) {
      const std::string& key = path.enter(depth, detail::keyElementText(node.m_name));
      if (!node.m_value.empty())
        out << key << ": " << escape(node.m_value) << std::endl;
    });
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
    KeyPath path;
    forEachDescendant(*this, [&](const Properties& node, std::size_t depth) {
      const std::string& key = path.enter(depth, detail::keyElement(node.m_name));
      if (node.m_leaf.empty())
        names.push_back(key);
    });
    return names;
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

  void Properties::clear()
  {
    // Each node is emptied before it is deleted, so no destructor here
    // reaches further down.
    std::vector<Properties*> pending;
    pending.swap(m_leaf);
    while (!pending.empty())
      {
        Properties* node = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), node->m_leaf.begin(), node->m_leaf.end());
        node->m_leaf.clear();
        node->m_root = nullptr;
        delete node;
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

  std::ostream& operator<<(std::ostream& out, const Properties& prop)
  {
    forEachDescendant(prop, [&](const Properties& node, std::size_t depth) {
      out << std::string(depth * 2, ' ') << "- " << node.getName();
      const std::string& value = node.getValue().empty() ? node.getDefaultValue() : node.getValue();
      if (!value.empty())
        out << ": " << escape(value);
      out << std::endl;
    });
    return out;
  }
} // namespace coil
