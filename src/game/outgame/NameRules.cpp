/*
 * Decodes a typed name from UTF-8 into ICU's UTF-16 string, composes it to NFC and checks it code
 * point by code point. The name checks measure and classify the same composed string, so a letter
 * typed as base plus accent counts once where Unicode has a composed form. The unit count and the
 * room number check work on the text as it came, without composing it.
 */
#include "game/outgame/NameRules.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace quillet {

namespace {

icu::UnicodeString FromUtf8(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

// Falls back to the decoded, uncomposed text when ICU cannot supply or run the normaliser, so
// callers get a string to check either way. ICU owns the shared instance, which must not be
// deleted.
icu::UnicodeString Composed(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString text = FromUtf8(utf8);
    if (U_FAILURE(status) || !nfc) return text;
    icu::UnicodeString out = nfc->normalize(text, status);
    return U_FAILURE(status) ? text : out;
}

bool IsLetter(UChar32 c) {
    int8_t type = u_charType(c);
    return type == U_UPPERCASE_LETTER || type == U_LOWERCASE_LETTER || type == U_TITLECASE_LETTER ||
           type == U_MODIFIER_LETTER || type == U_OTHER_LETTER;
}

bool IsMark(UChar32 c) {
    int8_t type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK ||
           type == U_ENCLOSING_MARK;
}

bool NameCharacters(const icu::UnicodeString& text) {
    bool visible = false;
    bool afterLetter = false;  // a mark may follow a letter, or a mark that follows one
    for (int32_t i = 0; i < text.length();) {
        UChar32 c = text.char32At(i);
        // A letter outside the basic plane takes two UTF-16 units; stepping by one would read it
        // again.
        i += U16_LENGTH(c);
        if (IsLetter(c) || u_charType(c) == U_DECIMAL_DIGIT_NUMBER) {
            visible = true;
            // A digit clears the flag, so U+0301 may follow a letter but is refused after "1".
            afterLetter = IsLetter(c);
        } else if (IsMark(c) && afterLetter) {
            // stays after a letter
        } else if (u_charType(c) == U_SPACE_SEPARATOR) {
            afterLetter = false;
        } else {
            return false;  // punctuation, symbols (emoji), controls, a stray mark, U+FFFD
        }
    }
    // False for empty text and for spaces alone.
    return visible;
}

}  // namespace

std::string NameRules::Normalize(std::string_view utf8) {
    std::string out;
    Composed(utf8).toUTF8String(out);
    return out;
}

int NameRules::Units(std::string_view utf8) {
    return FromUtf8(utf8).length();
}

bool NameRules::OnlyNameCharacters(std::string_view utf8) {
    return NameCharacters(Composed(utf8));
}

bool NameRules::IsValidNickname(std::string_view utf8) {
    icu::UnicodeString text = Composed(utf8);
    return text.length() >= kMinNameUnits && text.length() <= kMaxNicknameUnits &&
           NameCharacters(text);
}

bool NameRules::IsValidFriendName(std::string_view utf8) {
    icu::UnicodeString text = Composed(utf8);
    return text.length() >= kMinNameUnits && NameCharacters(text);
}

bool NameRules::IsValidRoomNumber(std::string_view text) {
    return Units(text) >= kMinRoomNumberUnits;
}

}  // namespace quillet
