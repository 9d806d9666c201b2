// The class library's 8-bit string (UTF-8 here), its exceptions and the
// free helpers the programs call (IntToStr, StrToInt, ExtractFileExt ...).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vcl {

class AnsiString {
public:
    AnsiString() = default;
    AnsiString(const char* text) : s_(text ? text : "") {}
    AnsiString(std::string text) : s_(std::move(text)) {}
    AnsiString(std::string_view text) : s_(text) {}
    explicit AnsiString(char c) : s_(1, c) {}
    // The class library turns numbers into their decimal text.
    AnsiString(int value);
    AnsiString(unsigned value);
    AnsiString(long value);
    AnsiString(unsigned long value);
    AnsiString(long long value);
    AnsiString(unsigned long long value);
    AnsiString(double value);

    const char* c_str() const { return s_.c_str(); }
    char* c_str() { return s_.data(); }
    const std::string& str() const { return s_; }
    std::string& str() { return s_; }
    int Length() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void SetLength(int length) { s_.resize(length > 0 ? length : 0); }

    // 1-based positions as in the class library.
    char& operator[](int index);
    char operator[](int index) const;
    AnsiString SubString(int index, int count) const;
    AnsiString& Delete(int index, int count);

    AnsiString UpperCase() const;
    AnsiString LowerCase() const;
    AnsiString Trim() const;
    AnsiString TrimLeft() const;
    AnsiString TrimRight() const;

    static AnsiString StringOfChar(char c, int count);
    // printf-style formatting.
    static AnsiString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

    AnsiString& operator+=(const AnsiString& other) {
        s_ += other.s_;
        return *this;
    }
    AnsiString& operator+=(const char* other) {
        s_ += other ? other : "";
        return *this;
    }
    AnsiString& operator+=(char c) {
        s_ += c;
        return *this;
    }
    friend AnsiString operator+(const AnsiString& a, const AnsiString& b) {
        return AnsiString(a.s_ + b.s_);
    }
    friend AnsiString operator+(const AnsiString& a, const char* b) {
        return AnsiString(a.s_ + (b ? b : ""));
    }
    friend AnsiString operator+(const char* a, const AnsiString& b) {
        return AnsiString((a ? a : "") + b.s_);
    }
    friend AnsiString operator+(const AnsiString& a, char b) { return AnsiString(a.s_ + b); }
    friend bool operator==(const AnsiString& a, const AnsiString& b) { return a.s_ == b.s_; }
    friend bool operator==(const AnsiString& a, const char* b) { return a.s_ == (b ? b : ""); }
    friend auto operator<=>(const AnsiString& a, const AnsiString& b) { return a.s_ <=> b.s_; }

private:
    std::string s_;
};

using String = AnsiString;

// --- Exceptions ------------------------------------------------------------
class Exception : public std::exception {
public:
    explicit Exception(const AnsiString& message) : Message(message) {}
    const char* what() const noexcept override { return Message.c_str(); }
    AnsiString Message;
};
class EConvertError : public Exception {
    using Exception::Exception;
};
class EAbort : public Exception {
    using Exception::Exception;
};
class EListError : public Exception {
    using Exception::Exception;
};
class EStringListError : public Exception {
    using Exception::Exception;
};
class EInvalidOperation : public Exception {
    using Exception::Exception;
};
class EThread : public Exception {
    using Exception::Exception;
};

// --- Numbers ----------------------------------------------------------------
AnsiString IntToStr(long long value);
// Raises EConvertError ("'x' is not a valid integer value") for anything but
// an optional sign and decimal digits (or $ / 0x hexadecimal) that fit 32 bits.
int StrToInt(const AnsiString& text);
int StrToIntDef(const AnsiString& text, int fallback);
AnsiString FloatToStr(double value);

// --- Text -------------------------------------------------------------------
// Upper and lower case for every letter whose case mapping keeps its UTF-8 length.
AnsiString UpperCase(const AnsiString& text);
AnsiString LowerCase(const AnsiString& text);
AnsiString AnsiUpperCase(const AnsiString& text);
AnsiString AnsiLowerCase(const AnsiString& text);
int CompareText(const AnsiString& a, const AnsiString& b);
int AnsiCompareText(const AnsiString& a, const AnsiString& b);
int AnsiCompareStr(const AnsiString& a, const AnsiString& b);
bool SameText(const AnsiString& a, const AnsiString& b);

// --- File names (both '\' and '/' separate folders) -------------------------
AnsiString ExtractFileExt(const AnsiString& name);
AnsiString ExtractFileName(const AnsiString& name);

// --- Date and time ----------------------------------------------------------
// Days since 1899-12-30, the fraction is the time of day.
using TDateTime = double;
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);
// The one fixed format: "dd.mm.yyyy hh:nn:ss"; the time is left out when the
// value has no time of day, as the class library does.
AnsiString DateTimeToStr(TDateTime value);
AnsiString DateToStr(TDateTime value);
AnsiString TimeToStr(TDateTime value);
// Parses "d.m.yyyy" with an optional " h:n" or " h:n:s"; raises EConvertError
// ("'x' is not a valid date and time") otherwise.
TDateTime StrToDateTime(const AnsiString& text);

}  // namespace vcl

// The programs use these names unqualified, as the class library exposes them.
using vcl::AnsiCompareStr;
using vcl::AnsiCompareText;
using vcl::AnsiLowerCase;
using vcl::AnsiString;
using vcl::AnsiUpperCase;
using vcl::CompareText;
using vcl::DateTimeToStr;
using vcl::DateToStr;
using vcl::DecodeDate;
using vcl::DecodeTime;
using vcl::EAbort;
using vcl::EConvertError;
using vcl::EInvalidOperation;
using vcl::EListError;
using vcl::EncodeDate;
using vcl::EncodeTime;
using vcl::EStringListError;
using vcl::EThread;
using vcl::Exception;
using vcl::ExtractFileExt;
using vcl::ExtractFileName;
using vcl::FloatToStr;
using vcl::IntToStr;
using vcl::LowerCase;
using vcl::SameText;
using vcl::String;
using vcl::StrToDateTime;
using vcl::StrToInt;
using vcl::StrToIntDef;
using vcl::TDateTime;
using vcl::TimeToStr;
using vcl::UpperCase;
