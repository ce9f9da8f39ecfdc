#include "pdf/page_inks.hpp"

#include <qpdf/Pipeline.hh>

#include <array>
#include <cctype>
#include <cstring>

namespace tesmira::pdf {
namespace {

// Scans decoded content as qpdf pipes it. A token cut between two writes counts as ended, and an
// inline image's samples are read as content: both can only find more.
class InkScan : public Pipeline {
public:
    InkScan() : Pipeline("ink scan", nullptr) {}
    void write(unsigned char const* data, size_t length) override {
        for (size_t i = 0; i < length; ++i) {
            const char c = char(data[i]);
            if (!skipped(c)) {
                if ((c == 'k' || c == 'K') && !regular(last_[2]) && (i + 1 == length || !regular(char(data[i + 1]))))
                    found_ = true;
                if (c == 'K' && last_[0] == 'C' && last_[1] == 'M' && last_[2] == 'Y') found_ = true;
            }
            last_ = {last_[1], last_[2], c};
        }
    }
    void finish() override {}
    bool found() const { return found_; }

private:
    // Not white space and no delimiter: part of a token.
    static bool regular(char c) {
        return !std::isspace(static_cast<unsigned char>(c)) && !std::strchr("()<>[]{}/%", c);
    }

    // Whether `c` is within a string or a comment, following them as they open and close.
    bool skipped(char c) {
        if (comment_) {
            comment_ = c != '\n' && c != '\r';
            return true;
        }
        if (strings_ > 0) {
            if (escaped_)
                escaped_ = false;
            else if (c == '\\')
                escaped_ = true;
            else if (c == '(')
                ++strings_;
            else if (c == ')')
                --strings_;
            return true;
        }
        if (c == '(') strings_ = 1;
        if (c == '%') comment_ = true;
        return c == '(' || c == '%';
    }

    bool found_ = false, comment_ = false, escaped_ = false;
    int strings_ = 0;  // the depth of nested parentheses
    std::array<char, 3> last_{' ', ' ', ' '};
};

}  // namespace

bool names_inks(const std::string& name) {
    return name == "/DeviceCMYK" || name == "/CMYK" || name == "/Separation" || name == "/DeviceN";
}

bool holds_content(QPDFObjectHandle dictionary) {
    if (dictionary.getKey("/Subtype").isNameAndEquals("/Form") || dictionary.hasKey("/PatternType")) return true;
    for (const char* key : {"/Subtype", "/Type", "/Length1", "/Length2", "/Length3", "/FunctionType", "/N"})
        if (dictionary.hasKey(key)) return false;
    return true;
}

bool draws_in_cmyk(QPDFObjectHandle stream) {
    InkScan scan;
    bool filtered = false;
    return !stream.pipeStreamData(&scan, &filtered, 0, qpdf_dl_generalized, true) || !filtered || scan.found();
}

}  // namespace tesmira::pdf
