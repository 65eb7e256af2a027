/*
 * Exercises coil::Properties, a tree of named nodes that each carry a value and a default and are
 * reached by dotted keys. The tests cover the ways entries get in (text, string tables, maps,
 * setters, merging) and the ways they come out (effective values, name lists, stored text, the
 * indented dump). The recurring distinction is between getValue, which shows a node's own value,
 * and getProperty, which falls back to the default when that value is empty. Each test builds its
 * own trees, so the tests share no state and can run in any order.
 */
#include <coil/Properties.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
  using Names = std::vector<std::string>;

  // Starts from an empty tree on each call, so whatever a test finds in the result came from text
  // alone.
  coil::Properties loaded(const std::string& text)
  {
    coil::Properties prop;
    std::istringstream in(text);
    prop.load(in);
    return prop;
  }

  // One row of the table: text is the whole input, while key is the name as getProperty takes it
  // after parsing, so the input a\:b is looked up as a:b.
  struct LoadCase
  {
    const char* what;
    const char* text;
    const char* key;
    const char* value;
  };

  TEST(PropertiesLoad, ConfigurationLinesGiveTheirValues)
  {
    // A colon or equals sign splits the line before blanks are considered: "a b=c" gives the key
    // "a b", yet "naming.formats %n.rtc" splits at its space. Between the two signs the first one
    // decides, so "a: b=c" keeps "b=c" as the value. A single trailing backslash joins the next
    // line without its leading blanks, but two of them are an escaped backslash and end the value
    // there.
    const LoadCase cases[] = {
      {"colon", "corba.nameservers: localhost:2809\n", "corba.nameservers", "localhost:2809"},
      {"equals", "logger.enable=YES\n", "logger.enable", "YES"},
      {"space", "naming.formats %n.rtc\n", "naming.formats", "%n.rtc"},
      {"tab", "naming.formats\t%n.rtc\n", "naming.formats", "%n.rtc"},
      {"colon before later equals", "a: b=c\n", "a", "b=c"},
      {"equals wins over earlier space", "a b=c\n", "a b", "c"},
      {"trimmed both sides", "  \t key \t =  \t value with  spaces \t \n", "key",
       "value with  spaces"},
      {"no value", "lonely\n", "lonely", ""},
      {"escaped colon in key", "a\\:b: c\n", "a:b", "c"},
      {"escaped space in key", "a\\ b c\n", "a b", "c"},
      {"value escapes", "k: tab\\tnl\\nff\\fcr\\rbs\\\\dq\\\"sq\\'\n", "k",
       "tab\tnl\nff\fcr\rbs\\dq\"sq'"},
      {"unknown escape kept", "k: C:\\path\n", "k", "C:\\path"},
      {"continuation", "k: one, \\\n   two\n", "k", "one, two"},
      {"continued line starting with #", "k: one \\\n  #two\n", "k", "one #two"},
      {"continuation ended by blank line", "k: one \\\n\nnext: x\n", "k", "one"},
      {"continuation at end of input", "k: one \\", "k", "one"},
      {"escaped trailing backslash", "k: dir\\\\\nnext: x\n", "k", "dir\\"},
      {"CRLF line ends", "k: v\r\nnext: x\r\n", "k", "v"},
      {"last line without newline", "a: 1\nk: v", "k", "v"},
      {"later line overrides", "k: first\nk: second\n", "k", "second"},
    };
    for (const LoadCase& c : cases)
      {
        // Names the row in a failure message; the EXPECT below does not stop the loop, so several
        // rows may fail in one run.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loaded(c.text).getProperty(c.key), c.value);
      }
  }

  // An escaped dot does not separate levels: a\.b.c is a node named a.b with a child c. hasKey
  // takes the plain node name, whereas getProperty and propertyNames use the escaped path, so a
  // listed name can be fed back as a key.
  TEST(PropertiesLoad, EscapedDotStaysInsideOneNodeName)
  {
    coil::Properties prop = loaded("a\\.b.c: v\n");
    ASSERT_NE(prop.hasKey("a.b"), nullptr);
    EXPECT_EQ(prop.hasKey("a"), nullptr);
    EXPECT_EQ(prop.getProperty("a\\.b.c"), "v");
    EXPECT_EQ(prop.propertyNames(), Names({"a\\.b.c"}));
  }

  TEST(PropertiesLoad, CommentsAndBlankLinesAddNothing)
  {
    // The comment marks # and ! count even after leading blanks, and a line whose key is empty is
    // dropped although it has a separator. Only the last line leaves a node.
    coil::Properties prop = loaded("# comment: x\n"
                                   "   ! bang = y\n"
                                   "\n"
                                   "   \t\n"
                                   ": no key\n"
                                   "real: 1\n");
    EXPECT_EQ(prop.propertyNames(), Names({"real"}));
  }

  // Loading writes the value and leaves the default in place, so both texts can be read back from
  // the same node afterwards.
  TEST(PropertiesLoad, LoadedEntriesAreValuesNotDefaults)
  {
    coil::Properties prop;
    prop.setDefault("k", "default");
    std::istringstream in("k: loaded\n");
    prop.load(in);
    EXPECT_EQ(prop.getProperty("k"), "loaded");
    EXPECT_EQ(prop.getDefault("k"), "default");
  }

  // Round trip through store and load. The keys and values contain quotes, a tab, a backslash,
  // separators and an escaped dot, so any character that store failed to escape would come back as
  // a different key or value.
  TEST(PropertiesText, ListThenLoadRestoresEveryValue)
  {
    coil::Properties original;
    original.setProperty("manager.name", "manager");
    original.setProperty("manager", "interior value");
    original.setProperty("odd.text", "tab\there \"quoted\" it's a\\b: c=d");
    original.setProperty("key: with=terminators", "v");
    original.setProperty("dotted\\.name.leaf", "x");
    original.setDefault("only.default", "not listed");
    original.setProperty("empty.value", "");

    std::ostringstream out;
    original.store(out, "saved");
    const std::string text = out.str();
    // rfind with position 0 can match only at the start of the text, which makes this a prefix
    // check for the header line.
    EXPECT_EQ(text.rfind("# saved\n", 0), 0u) << text;
    EXPECT_EQ(text.find("only.default"), std::string::npos) << text;
    EXPECT_EQ(text.find("empty.value"), std::string::npos) << text;

    coil::Properties restored = loaded(text);
    // Checked apart from the loop below because manager has a child, and propertyNames lists
    // leaves only.
    EXPECT_EQ(restored.getProperty("manager"), "interior value");
    for (const std::string& key : original.propertyNames())
      {
        SCOPED_TRACE(key);
        // The original is read with getValue, not getProperty: only.default was left out of the
        // text, so the restored tree has nothing for it, while the original's getProperty would
        // still return its default.
        EXPECT_EQ(restored.getProperty(key), original.getNode(key).getValue());
      }
  }

  // An empty value counts as unset. For c, which has no default either, the argument wins; for a,
  // the default "def" wins over the argument.
  TEST(PropertiesValues, EffectiveValueFallsBackToDefaultThenArgument)
  {
    coil::Properties prop;
    prop.setDefault("a", "def");
    prop.setProperty("b", "val");
    prop.setDefault("b", "def");
    prop.setProperty("c", "");

    EXPECT_EQ(prop.getProperty("a"), "def");
    EXPECT_EQ(prop.getProperty("b"), "val");
    EXPECT_EQ(prop.getProperty("c"), "");
    EXPECT_EQ(prop.getProperty("missing"), "");
    EXPECT_EQ(prop.getProperty("c", "fallback"), "fallback");
    EXPECT_EQ(prop.getProperty("a", "fallback"), "def");
    EXPECT_EQ(prop.getProperty("missing", "fallback"), "fallback");
    EXPECT_EQ(prop.getDefault("b"), "def");
    EXPECT_EQ(prop.getDefault("missing"), "");
    // Reading never creates nodes.
    EXPECT_EQ(prop.findNode("missing"), nullptr);
  }

  // Each setter reports the earlier text of the field it writes, not the effective value: the
  // first setDefault returns nothing even though the value is already "two".
  TEST(PropertiesValues, SettersReturnThePreviousText)
  {
    coil::Properties prop;
    EXPECT_EQ(prop.setProperty("k", "one"), "");
    EXPECT_EQ(prop.setProperty("k", "two"), "one");
    EXPECT_EQ(prop.setDefault("k", "d1"), "");
    EXPECT_EQ(prop.setDefault("k", "d2"), "d1");
    EXPECT_EQ(prop.getProperty("k"), "two");
  }

  TEST(PropertiesValues, MutableIndexCopiesTheEffectiveValueIntoTheValue)
  {
    coil::Properties prop;
    prop.setDefault("with.default", "d");

    // The reference points into the node itself, so assigning through it changes the tree. The
    // default was copied, not moved, and therefore survives the change.
    std::string& value = prop["with.default"];
    EXPECT_EQ(value, "d");
    value = "changed";
    EXPECT_EQ(prop.getProperty("with.default"), "changed");
    EXPECT_EQ(prop.getDefault("with.default"), "d");

    // Indexing a tree that is not const creates the missing node even when the result is ignored.
    prop["created.node"];
    ASSERT_NE(prop.findNode("created.node"), nullptr);
    EXPECT_EQ(prop.getProperty("created.node"), "");

    // The const reference selects the overload that only reads, so looking up an absent key leaves
    // no node behind.
    const coil::Properties& readOnly = prop;
    EXPECT_EQ(readOnly["absent"], "");
    EXPECT_EQ(prop.findNode("absent"), nullptr);
  }

  TEST(PropertiesDefaults, StringArrayStopsAtEmptyKeyOrCount)
  {
    const char* profile[] = {"implementation_id",
                             " Cam ",
                             "type_name",
                             "\tCam\t",
                             "conf.default.x",
                             " 1 ",
                             "",
                             "never",
                             "after",
                             "no"};
    struct Case
    {
      // Counts array elements, not pairs: 4 covers two keys with their values.
      long num;
      Names names;
    };
    const Case cases[] = {
      {2147483647L, {"implementation_id", "type_name", "conf.default.x"}},
      {4, {"implementation_id", "type_name"}},
      {3, {"implementation_id"}}, // a key without its value is not read
      {0, {}},
    };
    // The largest count sets no practical bound, so that row ends at the empty key and the entries
    // behind it stay unread.
    for (const Case& c : cases)
      {
        SCOPED_TRACE(c.num);
        coil::Properties prop(profile, c.num);
        EXPECT_EQ(prop.propertyNames(), c.names);
        for (const std::string& key : c.names)
          EXPECT_EQ(prop.getProperty(key), prop.getDefault(key));
      }
    // Blanks around the table's values are trimmed, and the entries are stored as defaults while
    // the nodes' own values stay empty.
    coil::Properties prop(profile, 2147483647L);
    EXPECT_EQ(prop.getDefault("implementation_id"), "Cam");
    EXPECT_EQ(prop.getDefault("type_name"), "Cam");
    EXPECT_EQ(prop.getNode("conf.default.x").getValue(), "");
  }

  TEST(PropertiesDefaults, TableEndingInItsEmptyKeyIsNotReadPastTheEnd)
  {
    // A component profile ends with a lone "": nothing after it exists.
    // AddressSanitizer reports a read of the element after the end.
    const char* profile[] = {"implementation_id", "Cam", ""};
    // The empty key is at index 2, so its value would be index 3, one past the array. The key must
    // be tested before the value is fetched, since the count does not stop the walk here.
    coil::Properties prop(profile, 2147483647L);
    EXPECT_EQ(prop.propertyNames(), Names{"implementation_id"});
  }

  TEST(PropertiesDefaults, MapEntriesBecomeDefaults)
  {
    coil::Properties prop(std::map<std::string, std::string>{{"a.b", "1"}, {"c", "2"}});
    EXPECT_EQ(prop.getDefault("a.b"), "1");
    EXPECT_EQ(prop.getNode("a.b").getValue(), "");
    EXPECT_EQ(prop.getProperty("c"), "2");
  }

  // A subtree is listed at the place where its top node was first inserted, so m.first.deep comes
  // before a although it was set later. Leaves are listed even with only a default or no text at
  // all; an interior node is not, whatever its value. Names taken from a subtree are relative to
  // it.
  TEST(PropertiesTree, NamesListLeavesDepthFirstInInsertionOrder)
  {
    coil::Properties prop;
    prop.setProperty("z", "1");
    prop.setProperty("m.second", "2");
    prop.setProperty("a", "3");
    prop.setProperty("m.first.deep", "4");
    prop.setProperty("m", "interior value is not listed");
    prop.setDefault("b", "5");
    prop.createNode("empty");

    EXPECT_EQ(prop.propertyNames(), Names({"z", "m.second", "m.first.deep", "a", "b", "empty"}));
    EXPECT_EQ(prop.size(), 6);
    EXPECT_EQ(prop.getNode("m").propertyNames(), Names({"second", "first.deep"}));
  }

  // An empty key finds nothing through findNode but means the node itself to getNode. createNode
  // returns true only if it added a node, and it makes missing parents on the way, which is how a
  // comes to exist.
  TEST(PropertiesTree, NodeLookupCreationAndRemoval)
  {
    coil::Properties prop("root", "rootval");
    EXPECT_EQ(prop.findNode(""), nullptr);
    EXPECT_EQ(&prop.getNode(""), &prop);
    EXPECT_TRUE(prop.createNode("a.b"));
    EXPECT_FALSE(prop.createNode("a.b"));
    EXPECT_FALSE(prop.createNode(""));

    coil::Properties* a = prop.findNode("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getName(), "a");
    EXPECT_EQ(a->getRoot(), &prop);
    EXPECT_EQ(a->getLeaf().size(), 1u);
    EXPECT_EQ(prop.hasKey("a"), a);
    EXPECT_EQ(prop.hasKey("b"), nullptr); // direct children only
    EXPECT_EQ(prop.getName(), "root");
    EXPECT_EQ(prop.getValue(), "rootval");

    // removeNode hands the detached subtree to the caller, who must delete it; the unique_ptr does
    // so here. A second removal of the same key finds nothing.
    std::unique_ptr<coil::Properties> removed(prop.removeNode("a"));
    EXPECT_EQ(removed.get(), a);
    EXPECT_EQ(removed->getRoot(), nullptr);
    EXPECT_EQ(prop.findNode("a.b"), nullptr);
    EXPECT_EQ(removed->getProperty("b"), "");
    EXPECT_EQ(prop.removeNode("a"), nullptr);
  }

  TEST(PropertiesTree, DeletingANodeDetachesItFromItsParent)
  {
    coil::Properties prop;
    prop.setProperty("a.b", "1");
    prop.setProperty("c", "2");
    // Deleting a node directly has to unlink it from its parent, otherwise the listing below and
    // the parent's destructor would still reach freed memory.
    delete prop.findNode("a");
    EXPECT_EQ(prop.propertyNames(), Names({"c"}));

    prop.clear();
    EXPECT_TRUE(prop.propertyNames().empty());
  }

  // A copy takes over names, values, defaults and interior values. Assignment also discards the
  // target's former content: the key stale must be missing from the listing.
  TEST(PropertiesCopy, CopyIsIndependentAndKeepsEveryNode)
  {
    coil::Properties original("set", "v");
    original.setProperty("a.b", "1");
    original.setDefault("a.b", "d");
    original.setProperty("a", "interior");

    coil::Properties copy(original);
    coil::Properties assigned;
    assigned.setProperty("stale", "x");
    assigned = original;
    for (const coil::Properties* p : {&copy, &assigned})
      {
        EXPECT_EQ(p->getName(), "set");
        EXPECT_EQ(p->getValue(), "v");
        EXPECT_EQ(p->getProperty("a.b"), "1");
        EXPECT_EQ(p->getDefault("a.b"), "d");
        EXPECT_EQ(p->getProperty("a"), "interior");
        EXPECT_EQ(p->propertyNames(), Names({"a.b"}));
      }
    copy.setProperty("a.b", "changed");
    EXPECT_EQ(original.getProperty("a.b"), "1");

    // Assigning a node of the same tree copies it before clearing.
    coil::Properties tree;
    tree.setProperty("x.y", "1");
    // The source is a child of the tree being overwritten and would be destroyed with the old
    // content. Afterwards the tree has taken the place of x, so x.y is reached as y.
    tree = *tree.findNode("x");
    EXPECT_EQ(tree.propertyNames(), Names({"y"}));
    EXPECT_EQ(tree.getProperty("y"), "1");
  }

  // For each leaf of the source, the merge writes its effective value into the target's value and
  // leaves the target's defaults alone. The default "sd" thus arrives as a value, and the text of
  // the interior node is not carried over.
  TEST(PropertiesMerge, EffectiveValuesOfLeavesBecomeValues)
  {
    coil::Properties target;
    target.setDefault("kept.default", "td");
    target.setProperty("overwritten", "old");
    target.setDefault("overwritten", "od");

    coil::Properties source;
    source.setProperty("overwritten", "new");
    source.setDefault("from.default", "sd");
    source.setProperty("kept.default", "");
    source.setProperty("interior", "not a leaf");
    source.setProperty("interior.leaf", "leaf");

    target << source;
    EXPECT_EQ(target.getNode("overwritten").getValue(), "new");
    EXPECT_EQ(target.getDefault("overwritten"), "od");
    EXPECT_EQ(target.getNode("from.default").getValue(), "sd");
    EXPECT_EQ(target.getDefault("from.default"), "");
    // An empty source value empties the value; the target's default shows.
    EXPECT_EQ(target.getNode("kept.default").getValue(), "");
    EXPECT_EQ(target.getProperty("kept.default"), "td");
    EXPECT_EQ(target.getProperty("interior.leaf"), "leaf");
    EXPECT_EQ(target.getProperty("interior"), "");
  }

  // Each level indents by two spaces. The dump shows effective values, so c prints its default
  // with the newline escaped, and a node without text prints its name with no colon.
  TEST(PropertiesDump, IndentsChildrenUnderTheirParent)
  {
    coil::Properties prop;
    prop.setProperty("a.b", "1");
    prop.setDefault("a.c", "line\nbreak");
    prop.setProperty("d", "");
    std::ostringstream out;
    out << prop;
    EXPECT_EQ(out.str(), "- a\n"
                         "  - b: 1\n"
                         "  - c: line\\nbreak\n"
                         "- d\n");
  }

  // A key of very many levels, as a remote caller may send one: every walk
  // over the tree (copy, assignment, listing, names, merge and
  // destruction) runs without a call per level on the stack.
  TEST(PropertiesTree, AKeyOfVeryManyLevelsIsWalkedWithoutRecursion)
  {
    // The loop starts at 1 because "top" is already the first level; 199999 further levels follow,
    // each of which would cost a recursive walk another stack frame.
    const std::size_t levels = 200000;
    std::string key = "top";
    for (std::size_t i = 1; i < levels; ++i)
      key += ".n";
    std::unique_ptr<coil::Properties> prop(new coil::Properties());
    prop->setProperty(key, "v");
    EXPECT_EQ(prop->propertyNames(), Names({key}));
    EXPECT_EQ(prop->size(), 1);

    coil::Properties copy(*prop);
    coil::Properties assigned;
    assigned = *prop;
    coil::Properties merged;
    merged << *prop;
    for (const coil::Properties* p : {&copy, &assigned, &merged})
      EXPECT_EQ(p->getProperty(key), "v");

    std::ostringstream listed;
    prop->list(listed);
    EXPECT_EQ(listed.str(), key + ": v\n");

    // Destroys the deep chain through a detached node, and the clear below does it from inside a
    // tree. The chains in assigned and merged go when those objects leave scope.
    delete prop->removeNode("top");
    EXPECT_TRUE(prop->getLeaf().empty());
    copy.clear();
    EXPECT_TRUE(copy.getLeaf().empty());
  }
} // namespace
