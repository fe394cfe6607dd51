/*
 * Holds the two decoder choices and, for video and for audio, a table of three decoders indexed by
 * them. BuildStreamGraph picks the row, creates the filter from its class id, and shows the row's
 * load or connect message when that step fails.
 */
#include "graph/decoders.h"

// The value is a row index: 2 selects the CyberLink row of VideoDecoders, with pin kind 3.
// Reordering the rows would change what each choice means.
SHORT VideoDecoderChoice = 0;
SHORT AudioDecoderChoice = 0;

// The texts are the program's own, blanks and line breaks included.
const DecoderEntry VideoDecoders[DecoderChoices] = {
    {{0xF50B3F13, 0x19C4, 0x11CF, {0xAA, 0x9A, 0x02, 0x60, 0x8C, 0x9B, 0xAB, 0xA2}},
     L"Elecard MPEG2 Video Decoder",
     0,
     "Cannot load Elecard MPEG2 Video Decoder \r\n F50B3F13-19C4-11CF-AA9A-02608C9BABA2",
     "Cannot connect to Elecard video decoder"},
    {{0x0246CA20, 0x776D, 0x11D2, {0x80, 0x10, 0x00, 0x10, 0x4B, 0x9B, 0x85, 0x92}},
     nullptr,
     1,
     "Cannot load InterVideo Video Decoder \r\n 0246CA20-776D-11D2-8010-00104B9B8592",
     "Cannot connect to InterVideo video decoder"},
    {{0x9BC1B781, 0x85E3, 0x11D2, {0x98, 0xD0, 0x00, 0x80, 0xC8, 0x4E, 0x9C, 0x39}},
     L"CyberLink Video/SP Decoder",
     3,
     "Cannot load CyberLink Video/SP Decoder \r\n 9BC1B781-85E3-11D2-98D0-0080C84E9C39",
     "Cannot connect to  CyberLink video decoder"},
};

// The pin kind in a row counts only for codings without a kind of their own: with choice 0, an AAC
// ADTS stream gets kind 13, not 2.
const DecoderEntry AudioDecoders[DecoderChoices] = {
    {{0xE32C3B01, 0xC81B, 0x4D01, {0x8A, 0xD4, 0x2B, 0x93, 0xF7, 0xFA, 0x54, 0x4C}},
     L"Monlight Odio Dekoda",
     2,
     "Cannot load Moonlight Odio Dekoda \r\n E32C3B01-C81B-4D01-8AD4-2B93F7FA544C",
     "Cannot connect to  Odio Dekoda audio decoder"},
    {{0x7E2E0DC1, 0x31FD, 0x11D2, {0x9C, 0x21, 0x00, 0x10, 0x4B, 0x38, 0x01, 0xF6}},
     L"InterVideo Audio Decoder",
     4,
     "Cannot load InterVideo Audio Decoder \r\n 7E2E0DC1-31FD-11D2-9C21-00104B3801F6",
     "Cannot connect to InterVideo audio decoder"},
    {{0x9BC1B780, 0x85E3, 0x11D2, {0x98, 0xD0, 0x00, 0x80, 0xC8, 0x4E, 0x9C, 0x39}},
     L"CyberLink Audio Decoder",
     4,
     "Cannot load CyberLink Audio Decoder \r\n 9BC1B780-85E3-11D2-98D0-0080C84E9C39",
     "Cannot connect to CyberLink audio decoder"},
};
