/*
 * Checks the binary serializer end to end: the writer's exact byte layout and pointer IDs, a round
 * trip of a pointer graph through the reader, and the inputs the reader must refuse. Written pairs
 * a writer with an in-memory test stream, and Reading pairs a reader with a stream preloaded with
 * crafted bytes. Pointers travel as IDs given on first meeting, and the reader fills a pointer
 * once an object is registered under its ID. Term then checks that nothing is left unresolved.
 * Raised errors are compared by their message text through FailureText.
 */
#include "port/src/serialize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/failuretext.h"
#include "tests/support/testbytes.h"
#include "tests/support/teststream.h"

namespace {

// The reader's two message texts: a short read names the stream, while a format error carries no
// stream name and starts with a space.
const char kReadError[] = "<test stream> read error.";
const char kInvalidFormat[] = " invalid file format.";

// 32-bit little-endian words, the layout of IDs, counts and tags.
std::string Words(std::initializer_list<int32_t> aWords) {
  std::string out;
  for (int32_t w : aWords) out.append(reinterpret_cast<const char*>(&w), 4);
  return out;
}

// strm is declared before w, so it is built first and destroyed last, outliving the writer that
// holds its address.
struct Written {
  TestStream_t strm;
  PortSerializeWriter_t w;
  Written() { w.SetStream(&strm); }
};

// strm comes first so it holds the bytes before r is pointed at it.
struct Reading {
  TestStream_t strm;
  PortSerializeReader_t r;
  explicit Reading(const std::string& aBytes) : strm(aBytes) { r.SetStream(&strm); }
};

TEST(SerializeWriter, LayoutsAndIdsInOrderOfFirstMeeting) {
  int a, b;
  Written out;
  PortSerializeWriter_t& w = out.w;
  // A char string goes out as a 32-bit length and then its bytes, so a null string is just length
  // 0. A short takes 2 bytes, while longs and unsigned longs take 4.
  w.Write("ab");
  w.Write(static_cast<const char*>(nullptr));
  w.Write(static_cast<short>(-2));
  w.Write(1.0f);
  w.Write(-2L);
  w.Write(0xFFFFFFFEUL);
  // The PortString_t form writes two words of 2 ahead of its bytes, unlike the char* form above.
  PortString_t("ab").Write(w);
  w.WriteFourcc(0x54534554, true);  // the verbose bit is clear: left out
  w.WriteFourcc(0x54534554, false);
  w.WritePtr(&b);  // the header's example: IDs in order of first meeting
  // b already got ID 1 by reference, so a is given 2 here, and b's own definition on the next line
  // reuses 1.
  w.WritePtrID(&a, nullptr);
  w.WritePtrID(&b, nullptr);
  EXPECT_EQ(w.WritePtrID(&a, nullptr), 1);  // defined before: nothing written
  // A null pointer always goes out as ID 0.
  w.WritePtrID(nullptr, nullptr);
  EXPECT_EQ(out.strm.Content(), Hex("02000000 6162 | 00000000 | FEFF | 0000803F | FEFFFFFF | "
                                    "FEFFFFFF | 02000000 02000000 6162 | 54455354 | "
                                    "01000000 02000000 01000000 00000000"));
  // b was referred to and then defined, so no reference is pending.
  EXPECT_EQ(w.GetUnresolveCount(), 0);
  w.WritePtr(&out);  // referred to, never defined
  EXPECT_EQ(w.GetUnresolveCount(), 1);
  // Term raises while a referred-to pointer was never defined.
  EXPECT_EQ(FailureText([&] { w.Term(); }), " program error.");
  // Values that do not fit in 32 bits are refused, above the unsigned range and below the signed
  // one.
  EXPECT_EQ(FailureText([&] { w.Write(0x100000000UL); }), " illegal parameter.");
  EXPECT_EQ(FailureText([&] { w.Write(-0x80000001L); }), " illegal parameter.");
  // A writer with no stream set refuses any write.
  EXPECT_EQ(FailureText([] { PortSerializeWriter_t().Write(1); }), " file operation invalid.");
}

struct Node {
  int32_t value = 0;
  char label[8] = {};
  Node* next = nullptr;
  Node* other = nullptr;
};

// A cycle a->b->c->a, c shared, d pointing at itself, null pointers, and references written
// before their objects; read back node by node.
TEST(SerializeReader, RoundTripRebuildsAPointerGraphAndEveryTruncationRaisesReadError) {
  Node a{1, "a"}, b{2, "bee"}, c{3, ""}, d{4, "dd"};
  // Writing a, b, c, d in order gives IDs 1 to 4. b, c and d are referred to before their own
  // definitions, and c's pointer back to a refers to an ID already defined.
  a.next = &b, a.other = &c, b.next = &c, c.next = &a, c.other = &d, d.next = &d;
  Written out;
  out.w.Write(4);
  for (Node* n : {&a, &b, &c, &d}) {
    out.w.WritePtrID(n, nullptr);
    out.w.Write(n->value);
    out.w.Write(n->label);
    out.w.WritePtr(n->next);
    out.w.WritePtr(n->other);
  }
  out.w.Term();
  const std::string full = out.strm.Content();
  // Every prefix from zero bytes to the whole output is read. Any shorter one must fail with a
  // read error, whichever field it cuts.
  for (size_t len = 0; len <= full.size(); ++len) {
    Reading in(full.substr(0, len));
    std::vector<std::unique_ptr<Node>> nodes;
    const std::string raised = FailureText([&] {
      int count;
      in.r.Read(count);
      for (int i = 0; i < count; ++i) {
        nodes.emplace_back(new Node);
        // Reads the node's ID and binds it to the new node, filling pointers already waiting for
        // that ID.
        in.r.ReadRegistPtr(nodes.back().get());
        in.r.Read(nodes.back()->value);
        in.r.Read(nodes.back()->label, sizeof nodes.back()->label);
        // A pointer to a node not yet read waits here and is filled when that node registers.
        in.r.ReadPtr(&nodes.back()->next);
        in.r.ReadPtr(&nodes.back()->other);
      }
      in.r.Term();
    });
    ASSERT_EQ(raised, len < full.size() ? kReadError : "<nothing raised>") << len;
    if (len < full.size()) continue;
    Node* n[] = {nodes[0].get(), nodes[1].get(), nodes[2].get(), nodes[3].get()};
    EXPECT_EQ(std::vector<int32_t>({n[0]->value, n[1]->value, n[2]->value, n[3]->value}),
              std::vector<int32_t>({1, 2, 3, 4}));
    EXPECT_STREQ(n[1]->label, "bee");
    EXPECT_EQ(std::vector<Node*>({n[0]->next, n[0]->other, n[1]->next, n[1]->other, n[2]->next,
                                  n[2]->other, n[3]->next, n[3]->other}),
              std::vector<Node*>({n[1], n[2], n[2], nullptr, n[0], n[3], n[3], nullptr}));
  }
}

TEST(SerializeReader, WaitingVariablesAndRefusedStreams) {
  // Words: two waits on ID 1, its registration, a later read of 1, a second registration of 1, and
  // two waits on ID 2.
  Reading in(Words({1, 1, 1, 1, 1, 2, 2}));
  void* first = &in;
  void* second = &in;
  void* later = nullptr;
  int obj, other;
  // ID 1 has no object yet, so first and second are chained as waiting and are filled by the
  // registration below.
  in.r.ReadPtr(&first);
  in.r.ReadPtr(&second);
  in.r.ReadRegistPtr(&obj);
  EXPECT_EQ(first, &obj);
  EXPECT_EQ(second, &obj);
  in.r.ReadPtr(&later);
  EXPECT_EQ(later, &obj);
  in.r.ReadRegistPtr(&other);  // the first registration stands
  in.r.RegistPtr(0, &other);   // ID 0 stays null
  EXPECT_EQ(in.r.SearchPtrID(&other), -1);
  in.r.ReadPtr(&first);  // waits for an object that never comes: Term leaves no chain behind
  in.r.ReadPtr(&second);
  // Term raises while pointers still wait, and it sets each waiting pointer to null.
  EXPECT_EQ(FailureText([&] { in.r.Term(); }), kInvalidFormat);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);

  typedef PortSerializeReader_t R;
  // Each entry pairs a call with bytes it must reject as an invalid format. These are negative
  // IDs, a tag mismatch with and without the verbose flag, an ID out of reach, and bad string
  // lengths.
  const std::pair<std::function<void(R&)>, std::string> refused[] = {
      {[](R& r) { void* p; r.ReadPtr(&p); }, Words({-1})},
      {[](R& r) { int o = 0; r.ReadRegistPtr(&o); }, Words({-1})},
      {[](R& r) { r.CheckFourcc(0x54534554, false); }, "TESX"},
      {[](R& r) { r.SetFlag(PortSerialize_t::kVerbose); r.CheckFourcc(0x54534554, true); }, "TESX"},
      {[](R& r) { void* p; r.ReadPtr(&p); }, Words({1000000})},  // more IDs than the stream holds
      {[](R& r) { PortString_t s; s.Read(r); }, Words({5}) + "abc"},  // longer than what is left
      {[](R& r) { PortString_t s; s.Read(r); }, Words({-1, 0})},
  };
  for (const auto& c : refused) {
    Reading bad(c.second);
    EXPECT_EQ(FailureText([&] { c.first(bad.r); }), kInvalidFormat) << &c - refused;
  }
  // A 6-character text, the word 42, then a PortString_t in its two-word layout.
  Reading text(Words({6}) + "abcdef" + Words({42}) + Words({2, 2}) + "hi");
  char buf[4];
  text.r.Read(buf, 4);  // cut to 3 characters; the rest is skipped
  EXPECT_STREQ(buf, "abc");
  int after;
  text.r.Read(after);
  EXPECT_EQ(after, 42);
  PortString_t back("previous");
  back.Read(text.r);
  EXPECT_STREQ(back.c_str(), "hi");
}

}  // namespace
