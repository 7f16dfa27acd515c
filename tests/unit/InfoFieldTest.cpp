// GetInfo's field in a trace, as the tracer writes it and the trace reader
// reads it back: the IdText shown with the escaper's control bytes escaped
// and UTF-8 left as it is, the record's bytes whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "InfoField.h"
#include "TraceReader.h"

namespace {

RadioInfo InfoOf(const std::string& idText) {
    RadioInfo info{};
    info.Size = kRadioInfoSize;
    info.Reserved[0] = 1;
    std::memcpy(info.IdText, idText.data(), std::min(idText.size(), sizeof info.IdText));
    return info;
}

std::string FieldOf(const RadioInfo& info) {
    standin::LineText line;
    standin::AppendInfoField(line, info);
    return std::string(line.View());
}

struct IdTextCase {
    std::string IdText;
    std::string Shown;
};

TEST(InfoField, ShowsTheIdTextAsTextOnOneLine) {
    const IdTextCase cases[] = {
        {"M7USBv1.4 VK-Q210 sim", "M7USBv1.4 VK-Q210 sim"},
        {"say \"hi\" \\ back", "say \\\"hi\\\" \\\\ back"},
        // Control bytes as the escaper has them: below 0x20, and DEL.
        {"a\nb\tc\x1b" "d\x7f" "e\x01", "a\\x0ab\\x09c\\x1bd\\x7fe\\x01"},
        // Bytes from 0x80 on are UTF-8, text as the rest of the line.
        {"M7USBv \xc3\xa9\xe6\x97\xa5", "M7USBv \xc3\xa9\xe6\x97\xa5"},
        // No NUL within the field: all 29 bytes.
        {std::string(29, 'x'), std::string(29, 'x')},
    };
    for (const IdTextCase& test : cases) {
        const std::string field = FieldOf(InfoOf(test.IdText));
        const auto idText = field.find(" IdText ");
        ASSERT_NE(idText, std::string::npos) << field;
        EXPECT_EQ(field.substr(idText), " IdText \"" + test.Shown + "\"") << test.IdText;
    }
}

TEST(InfoField, TheReaderTakesTheRecordBack) {
    RadioInfo info = InfoOf("M7USBv \"\x7f\xc3\xa9");
    info.Reserved[4] = 0xab;
    const std::string trace = "0.000100 T1 | OpenRadioDevice 0 -> 7 | 1.0us\n"
                              "0.000200 T1 | GetInfo 7 ptr 42 -> 1 | 1.0us | " + FieldOf(info) + "\n";
    sim::Trace read;
    const auto fault = sim::ReadTrace(trace, read);
    ASSERT_FALSE(fault) << fault->Reason;
    ASSERT_EQ(read.Calls.size(), 2u);
    ASSERT_TRUE(read.Calls[1].Info);
    EXPECT_EQ(std::memcmp(read.Calls[1].Info->data(), &info, sizeof info), 0);
}

}  // namespace
