#ifndef COIL_PROPERTIES_H
#define COIL_PROPERTIES_H

#include <climits>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace coil
{
  // A tree of named nodes, each with a value and a default value.
  //
  // Keys are paths: "a.b.c" addresses node c below b below a. A dot
  // preceded by a backslash ("a\.b") belongs to the name; full keys
  // produced by this class (propertyNames, list) write dots inside names
  // that way, so they can be fed back to every member taking a key.
  //
  // The effective value of a node is its value if that is non-empty, else
  // its default value.
  //
  // Nodes own their children. Deleting a node detaches it from its parent.
  //
  // No operation recurses per level: a tree of any depth (a key of
  // thousands of dots from a remote caller, say) is copied, listed and
  // destroyed without exhausting the stack.
  class Properties
  {
  public:
    // A root named key holding value.
    Properties(const char* key = "", const char* value = "");

    // A root holding the map's entries as defaults.
    explicit Properties(const std::map<std::string, std::string>& defaults);

    // A root holding defaults from alternating key and value strings:
    // reading stops at the first empty key (or null entry) or when fewer
    // than two strings remain before index num (num counts strings, not
    // pairs). Keys and values are trimmed of spaces and tabs.
    Properties(const char* defaults[], long num = LONG_MAX);

    // Deep copy of the whole tree: names, values and defaults of every
    // node. The copy is a root of its own.
    Properties(const Properties& prop);
    Properties& operator=(const Properties& prop);
    virtual ~Properties();

    // --- node access ---
    const std::string& getName() const { return m_name; }
    const std::string& getValue() const { return m_value; }
    const std::string& getDefaultValue() const { return m_default; }
    const std::vector<Properties*>& getLeaf() const { return m_leaf; }
    const Properties* getRoot() const { return m_root; }

    // --- values ---
    // The effective value at key; "" for a missing key.
    const std::string& getProperty(const std::string& key) const;
    // As above; def when that is empty.
    const std::string& getProperty(const std::string& key, const std::string& def) const;
    const std::string& operator[](const std::string& key) const;
    // Creates the node if needed, first copying the effective value into
    // the value, and returns a reference to the value.
    std::string& operator[](const std::string& key);

    const std::string& getDefault(const std::string& key) const;

    // Create nodes as needed; return the previous value / default.
    std::string setProperty(const std::string& key, const std::string& value);
    std::string setDefault(const std::string& key, const std::string& value);
    // Same reading rule as the constructor from a string array.
    void setDefaults(const char* defaults[], long num = LONG_MAX);

    // --- text form ---
    // "key: value" for every node with a non-empty value (defaults are not
    // written), keys and values escaped.
    void list(std::ostream& out) const;
    // One entry per line: '#' or '!' starts a comment line; an unescaped
    // trailing backslash joins the next line (a blank line or the end of
    // the input ends the entry); the key ends at the first unescaped ':' or
    // '=', else at the first unescaped blank; key and value are trimmed and
    // unescaped (\t \n \f \r \\ \" \'). Entries are stored as values.
    void load(std::istream& in);
    // A "# header" line, then list().
    void store(std::ostream& out, const std::string& header) const;
    void save(std::ostream& out, const std::string& header) const;

    // --- tree ---
    // Full keys of every leaf (a node without children), depth first in
    // insertion order. Nodes with children are not listed, even with a value.
    std::vector<std::string> propertyNames() const;
    // Number of leaves.
    int size() const;
    // The node at key, or null (also for "").
    Properties* findNode(const std::string& key) const;
    // The node at key, created if missing; "" gives this node.
    Properties& getNode(const std::string& key);
    // False if key is "" or the node exists.
    bool createNode(const std::string& key);
    // Detaches the direct child of that name and returns it (the caller
    // deletes it); null if there is none.
    Properties* removeNode(const char* leaf_name);
    // The direct child of that name, or null.
    Properties* hasKey(const char* key) const;
    // Deletes all children; this node's own value and default stay.
    void clear();

    // For every leaf key of prop: (*this)[key] = prop[key], i.e. the
    // effective values of prop become values here.
    Properties& operator<<(const Properties& prop);

    // Indented dump of the tree below this node.
    friend std::ostream& operator<<(std::ostream& out, const Properties& prop);

  private:
    Properties* findChild(const std::string& name) const;
    Properties& childOrNew(const std::string& name);
    Properties* findPath(const std::vector<std::string>& names) const;
    Properties& nodeOrNew(const std::vector<std::string>& names);
    // Stores one logical line of the text form and empties it.
    void storeEntry(std::string& entry);
    void copyChildrenFrom(const Properties& prop);
    void detachFromRoot();

    std::string m_name;
    std::string m_value;
    std::string m_default;
    Properties* m_root;              // the parent; null for a root
    std::vector<Properties*> m_leaf; // children in insertion order, owned
  };
} // namespace coil

#endif // COIL_PROPERTIES_H
