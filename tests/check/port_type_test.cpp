// The check of a written port type on its own: the parser already refuses
// a port written without exactly one type argument, so a type that lost or
// gained arguments elsewhere (a substituted copy) is checked here.
#include <gtest/gtest.h>

#include "check/own/ports.h"
#include "msg/msg.h"

namespace {

TEST(PortType, ArityIsBlamedOnThePort) {
  msg::setLanguage("en");
  qv::Type elem;
  elem.Name = "int";
  qv::Type port;
  port.Name = "sortie";
  port.Pos = {4, 7};
  const check::structTable structs;
  const check::ifaceTable ifaces;
  std::optional<qv::Error> none = check::own::checkPortType("a.qv", &port, structs, ifaces);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->Line, 4);
  EXPECT_EQ(none->Col, 7);
  EXPECT_EQ(none->Msg, "sortie expects 1 type");
  qv::Type* args[] = {&elem, &elem};
  port.Args = qv::List<qv::Type*>(args, 2);
  std::optional<qv::Error> two = check::own::checkPortType("a.qv", &port, structs, ifaces);
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(two->Msg, "sortie expects 1 type");
  port.Args = qv::List<qv::Type*>(args, 1);
  EXPECT_FALSE(check::own::checkPortType("a.qv", &port, structs, ifaces).has_value());
  port.Ptr = true;
  std::optional<qv::Error> ptr = check::own::checkPortType("a.qv", &port, structs, ifaces);
  ASSERT_TRUE(ptr.has_value());
  EXPECT_EQ(ptr->Msg, "pointer: not in this version");
  msg::setLanguage("");
}

}  // namespace
