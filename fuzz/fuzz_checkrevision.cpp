// The version check over three small files. Half of the inputs give the formula as free
// text (whatever a server might send); the other half build a well-formed formula of
// initial values and up to four operations from the input.
//
// Property: for a well-formed formula the library's checksum equals a plain word-by-word
// evaluation: A ^= seed, then for every little-endian word of each file, padded to a
// multiple of 1024 with bytes counting down from 0xFF, S = word and the operations in order.

#include "FuzzInput.h"
#include "FuzzSupport.h"
#include "HashFiles.h"

#include <bncsutil/bncsutil.h>

#include <QtCore/QtEndian>

#include <array>
#include <vector>

namespace {

constexpr std::array<quint32, 8> Seeds = {0xE7F4CB62, 0xF6A14FFC, 0xAA5504AF, 0x871FCDC2,
                                          0x11BF6A18, 0xC57292E6, 0x7927D27E, 0x2FEC8733};
constexpr char Names[] = "ABCS";
constexpr char Ops[] = "+-^*";

struct Step {
    int target, left, right;
    char op;
};

quint32 Apply(char op, quint32 x, quint32 y)
{
    switch (op) {
    case '+': return x + y;
    case '-': return x - y;
    case '^': return x ^ y;
    default: return x * y;
    }
}

quint32 Model(std::array<quint32, 4> v, int archive, const std::vector<Step>& steps, const std::array<QByteArray, 3>& files)
{
    v[0] ^= Seeds[size_t(archive)];
    for (QByteArray data : files) {
        for (int pad = 0xFF; data.size() % 1024 != 0; --pad)
            data += char(pad & 0xFF);
        for (qsizetype i = 0; i < data.size(); i += 4) {
            v[3] = qFromLittleEndian<quint32>(data.constData() + i);
            for (const Step& s : steps)
                v[size_t(s.target)] = Apply(s.op, v[size_t(s.left)], v[size_t(s.right)]);
        }
    }
    return v[2];
}

std::array<QByteArray, 3> TakeFiles(FuzzInput& in)
{
    std::array<QByteArray, 3> files;
    for (QByteArray& file : files)
        file = in.take(in.word() % 3000);
    return files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static HashFiles hashFiles;
    FuzzInput in(data, size);
    const bool freeText = in.byte() % 2;
    const int archive = in.byte() % (freeText ? 10 : 8);
    QByteArray formula;
    std::array<quint32, 4> initial = {};
    std::vector<Step> steps;
    if (freeText) {
        formula = in.shortRun();
        formula.replace('\0', ' ');
    } else {
        for (int i = 0; i < 3; ++i) {
            initial[size_t(i)] = in.dword();
            formula += QByteArray(1, Names[i]) + '=' + QByteArray::number(initial[size_t(i)]) + ' ';
        }
        // The library refuses a formula without operations: its checksum would echo C.
        const int count = 1 + in.byte() % 4;
        formula += QByteArray::number(count);
        for (int i = 0; i < count; ++i) {
            const uint8_t b = in.byte();
            Step s{b % 3, b / 3 % 4, b / 12 % 4, Ops[in.byte() % 4]};
            steps.push_back(s);
            formula += QByteArray(" ") + Names[s.target] + '=' + Names[s.left] + s.op + Names[s.right];
        }
    }
    const std::array<QByteArray, 3> files = TakeFiles(in);
    std::array<QByteArray, 3> paths;
    for (int i = 0; i < 3; ++i)
        paths[size_t(i)] = hashFiles.write(i, files[size_t(i)]);

    unsigned long checksum = 0;
    const int ok = checkRevisionFlat(formula.constData(), paths[0].constData(), paths[1].constData(),
                                     paths[2].constData(), archive, &checksum);
    if (!freeText) {
        FuzzSupport::Check(ok > 0, "a well-formed formula is accepted", QString(), QString::fromLatin1(formula));
        const quint32 expected = Model(initial, archive, steps, files);
        FuzzSupport::Check(quint32(checksum) == expected, "the version check equals a word-by-word evaluation",
                           QString::number(expected), QString::number(quint32(checksum)) + QStringLiteral(" for ") + QString::fromLatin1(formula));
    }
    return 0;
}
