// Keeps the fixture library non-empty while it has no other sources.
namespace test_support_detail { int placeholder = 0; }
