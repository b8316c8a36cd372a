// sha256: the standard's vectors, every padding boundary, and agreement with Qt's hasher for
// every length up to a few blocks, from any alignment; with and without the processor's rounds.
#include "core/sha256.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <random>
#include <string>

using namespace zbk;

namespace {

QByteArray hex(const Sha256Digest& d) {
  return QByteArray(reinterpret_cast<const char*>(d.data()), static_cast<qsizetype>(d.size())).toHex();
}

}  // namespace

TEST(Sha256, StandardVectorsAndEveryPaddingBoundary) {
  struct Case {
    std::string message;
    const char* want;
  };
  const std::string a = "a";
  // The lengths around 56 and 64 move the length field into a second block, or the message whole
  // blocks ahead of the padding.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
       "rstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
      {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
      {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(sha256(c.message.data(), c.message.size())), QByteArray(c.want)) << "length " << c.message.size();
    EXPECT_EQ(hex(sha256_portable(c.message.data(), c.message.size())), QByteArray(c.want))
        << "portable, length " << c.message.size();
  }
}

TEST(Sha256, AgreesWithQtForEveryLengthUpToThreeHundredFromAnyAlignment) {
  // Random bytes, high ones included, so a signed char or a byte-order slip shows.
  std::mt19937 rng(20270102);
  std::string bytes(304, '\0');
  for (char& b : bytes) b = static_cast<char>(rng() & 0xff);
  for (size_t offset = 0; offset < 4; ++offset) {
    for (size_t n = 0; n <= 300; ++n) {
      const char* p = bytes.data() + offset;
      const QByteArray want =
          QCryptographicHash::hash(QByteArrayView(p, static_cast<qsizetype>(n)), QCryptographicHash::Sha256).toHex();
      // The processor's rounds, where it has them, and the portable ones.
      ASSERT_EQ(hex(sha256(p, n)), want) << "length " << n << " at offset " << offset;
      ASSERT_EQ(hex(sha256_portable(p, n)), want) << "portable, length " << n << " at offset " << offset;
    }
  }
}
