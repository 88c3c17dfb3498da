/*
 * Checks that withoutSecrets() strips queries and fragments from addresses and hides the values of
 * secret names, while ordinary text passes through unchanged.
 */
#include "app/foundation/secrettext.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(SecretText, QueriesAndSecretValuesGo) {
    // Of a query only "cmd" survives. A quoted value is replaced together with its quotes, spaces
    // included. Names count only as whole words, so "monkey=1" is not taken for "key", and a
    // question mark followed by a space starts no query.
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {"ClientException: refused, uri=https://h.test:8443/light/dispatch/v2?cmd=nodev2&token=abc&sign=0f",
         "ClientException: refused, uri=https://h.test:8443/light/dispatch/v2?cmd=nodev2"},
        {"/api/app/user/token/delete?token=abc&tid=7", "/api/app/user/token/delete"},
        {"GET /x?a=1#frag failed", "GET /x failed"},
        {"login with password=hunter2 refused", "login with password=[hidden] refused"},
        {"Token: \"abc def\" expired", "Token: [hidden] expired"},
        {"code=123456, key='k'", "code=[hidden], key=[hidden]"},
        {"monkey=1 and keyring stay", "monkey=1 and keyring stay"},
        {"what? nothing", "what? nothing"},
        {"Connection refused", "Connection refused"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(withoutSecrets(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
}
