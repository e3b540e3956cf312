// Tests of the exception family: messages and the hierarchy callers rely on.
#include "host/exceptions.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "host/power_param.h"

namespace {

// The text holds two-byte UTF-8 letters, so Message() and what() must return the bytes as given,
// with nothing converted or cut. A copy has to carry the same text.
TEST(HostExceptions, MessageAndWhat) {
  const std::string text = "Erro: Endere\xC3\xA7o: 00000000 nao \xC3\xA9 de relat\xC3\xB3rio.";
  host::Exception e(text);
  EXPECT_EQ(e.Message(), text);
  EXPECT_EQ(std::string(e.what()), text);
  host::Exception copy = e;
  EXPECT_EQ(copy.Message(), text);
  EXPECT_EQ(host::Exception("").Message(), "");
}

// The kinds a catch clause of `Base` must see when `Thrown` is raised.
template <typename Thrown, typename Base>
bool CaughtAs(const Thrown& exception) {
  // Throwing `exception` copies it with the static type Thrown, so the handlers below are matched
  // against Thrown. They are tried in order: the catch-all is reached when Base does not match.
  try {
    throw exception;
  } catch (const Base&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Both directions are checked: a derived error reaches a handler of its base, while a base or a
// sibling does not reach a derived one. The extra parentheses keep the macro from splitting its
// argument at the template's comma.
TEST(HostExceptions, Hierarchy) {
  const host::EVariantBoundsError bounds("index");
  EXPECT_TRUE((CaughtAs<host::EVariantBoundsError, host::EVariantError>(bounds)));
  EXPECT_TRUE((CaughtAs<host::EVariantBoundsError, host::Exception>(bounds)));
  EXPECT_TRUE((CaughtAs<host::EVariantBoundsError, std::exception>(bounds)));
  EXPECT_TRUE((CaughtAs<host::EVariantBoundsError, host::TObject>(bounds)));
  EXPECT_FALSE(
      (CaughtAs<host::EVariantError, host::EVariantBoundsError>(host::EVariantError("v"))));
  EXPECT_TRUE((CaughtAs<host::EAbort, host::Exception>(host::EAbort())));
  EXPECT_FALSE((CaughtAs<host::Exception, host::EAbort>(host::Exception("x"))));
  EXPECT_TRUE((CaughtAs<host::EConvertError, host::Exception>(host::EConvertError("c"))));
  EXPECT_FALSE((CaughtAs<host::EConvertError, host::EDatabaseError>(host::EConvertError("c"))));
  EXPECT_TRUE((CaughtAs<host::EDatabaseError, host::Exception>(host::EDatabaseError("d"))));
  EXPECT_TRUE((CaughtAs<host::EParam, host::Exception>(host::EParam(nullptr, "p"))));
}

TEST(HostExceptions, AbortIsSilentEAbort) {
  EXPECT_THROW(host::Abort(), host::EAbort);
  // EXPECT_THROW shows just the type, so Abort is called again to read the message. The handler
  // takes the base class, and dynamic_cast then proves that the object kept its dynamic type.
  try {
    host::Abort();
    ADD_FAILURE() << "Abort returned";
  } catch (const host::Exception& e) {
    EXPECT_NE(dynamic_cast<const host::EAbort*>(&e), nullptr);
    EXPECT_EQ(e.Message(), "Operation aborted");
  }
}

TEST(HostExceptions, EParamNamesItsItem) {
  host::TpqParamItem item("pIdadeInicial");
  host::EParam at_item(&item, "A Idade Inicial n\xC3\xA3o pode ser superior que a Idade Final!");
  // Compared by address: the exception refers to the caller's item, not to a copy of it.
  EXPECT_EQ(at_item.Item(), &item);
  EXPECT_EQ(at_item.ItemName(), "pIdadeInicial");
  EXPECT_EQ(at_item.Message(), "A Idade Inicial n\xC3\xA3o pode ser superior que a Idade Final!");
  // An error may belong to no item. ItemName() must then give an empty string without reading
  // through the null pointer.
  host::EParam nowhere(nullptr, "m");
  EXPECT_EQ(nowhere.Item(), nullptr);
  EXPECT_EQ(nowhere.ItemName(), "");
}

}  // namespace
