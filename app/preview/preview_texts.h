// The user texts of the preview, by number with their built-in defaults.
#pragma once

#include "core/tavro/text/lang.h"
#include "platform/vcl/vcl.h"

// These are the numbers passed to g; each one has its default in PreviewTextDefault.
enum PreviewTextCode : int {
    kTextSelectFile = 76,
    kTextNoItemData = 77,
    kTextPictureTooLarge = 78,
    kTextPleaseWait = 79,
    kTextTooLarge = 80,
    kTextCannotPreview = 81,
    kTextUnknownImageType = 82,
    kTextImageLoadFailed = 83,
    kTextImageDrawFailed = 84,
    kTextSoundNotReady = 85,
    kTextSoundStreamFailed = 86,
    kTextTextLoadFailed = 87,
};

// A code not listed here gets an empty default.
inline const char* PreviewTextDefault(int code) {
    switch (code) {
        case kTextSelectFile:
            return "Please select a file";
        case kTextNoItemData:
            return "Memory allocation error";
        case kTextPictureTooLarge:
            return "The picture is too large to preview";
        case kTextPleaseWait:
            return "Please wait ...";
        case kTextTooLarge:
            return "File is too large";
        case kTextCannotPreview:
            return "Cannot preview the file";
        case kTextUnknownImageType:
            return "TPlayer::Preview_Image => The file cannot be displayed because QWK does not "
                   "recognise the file type.";
        case kTextImageLoadFailed:
            return "TPlayer::Preview_Image => FreeImage_LoadFromMemory failed";
        case kTextImageDrawFailed:
            return "TPlayer::Preview_Image => Can't preview image";
        case kTextSoundNotReady:
            return "Sounds cannot be played: no sound device could be opened";
        case kTextSoundStreamFailed:
            return "TPlayer::Preview_Sound => AUD_System_CreateStream failed";
        case kTextTextLoadFailed:
            return "TPlayer::Preview_Text => Cannot load text from stream";
        default:
            return "";
    }
}

// Hands the code and its default to g. For example, kTextTooLarge asks for text 80 with "File is
// too large" as the fallback.
inline AnsiString PreviewText(int code) { return AnsiString(g(code, PreviewTextDefault(code))); }
