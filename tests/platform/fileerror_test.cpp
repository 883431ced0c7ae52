// The reasons the desktop program gives for file errors: Japanese for every errno a file
// operation meets, whether or not the C library has a Japanese text for it.

#include "platform/fileerror.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace quelfin {
namespace {

TEST(ReasonInJapanese, EveryFileErrorReadsInJapanese) {
    for (int error : {EACCES,  EPERM,  ENOENT, ENOTDIR, EISDIR, EEXIST, EBUSY,        EAGAIN,
                      ENOSPC,  EDQUOT, EFBIG,  EROFS,   EIO,    ELOOP,  ENAMETOOLONG, EMFILE,
                      ETXTBSY, EPIPE,  ENXIO,  ESTALE,  EXDEV,  EINVAL}) {
        SCOPED_TRACE(error);
        const std::string reason = reasonInJapanese(error);
        ASSERT_FALSE(reason.empty());
        for (char c : reason) {
            EXPECT_FALSE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << reason;
        }
    }
    EXPECT_EQ(reasonInJapanese(EACCES), "許可がありません");
    EXPECT_EQ(reasonInJapanese(ENOTSUP), "通常のファイルではありません");
    EXPECT_NE(reasonInJapanese(123456).find("123456"), std::string::npos);
}

}  // namespace
}  // namespace quelfin
