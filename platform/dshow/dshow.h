// The DirectShow subset of the platform layer: the interfaces, media types and
// identifiers the program uses. Filters and the graph manager behind them are
// backed by GStreamer (see the layer's media implementation); the program only
// sees these COM interfaces. Methods are declared in their vtable order; only
// the methods the program or the layer calls are declared.
#pragma once

#include "platform/com/com.h"

// COM's apartment calls. They live with the media layer rather than with the
// rest of COM (platform/com) because the first CoInitialize registers the
// built-in media classes (platform/dshow/builtin.h).
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();

// --- Media types ----------------------------------------------------------

struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};

#pragma pack(push, 2)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");

using REFERENCE_TIME = std::int64_t;

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct TRUECOLORINFO {
    DWORD dwBitMasks[3];
    RGBQUAD bmiColors[256];
};

// VIDEOINFO: the header followed by room for a palette or the bit masks (the
// largest member, TRUECOLORINFO, makes it 1128 bytes).
struct VIDEOINFO {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
    union {
        RGBQUAD bmiColors[256];
        DWORD dwBitMasks[3];
        TRUECOLORINFO TrueColorInfo;
    };
};
static_assert(sizeof(VIDEOINFO) == 1128, "VIDEOINFO is 1128 bytes");

extern const GUID MEDIATYPE_Stream;
extern const GUID MEDIATYPE_Video;
extern const GUID MEDIATYPE_Audio;
extern const GUID MEDIATYPE_MPEG2_SECTIONS;
extern const GUID MEDIASUBTYPE_MPEG2_VIDEO;
extern const GUID MEDIASUBTYPE_MPEG1Audio;
extern const GUID MEDIASUBTYPE_MPEG2_AUDIO;
extern const GUID MEDIASUBTYPE_MPEG2DATA;
extern const GUID MEDIASUBTYPE_MPEG2_TRANSPORT;
// The codings of today's broadcasts beside MPEG-2 video and MPEG audio.
extern const GUID MEDIASUBTYPE_H264;           // FourCC "H264", Annex B byte stream
extern const GUID MEDIASUBTYPE_HEVC;           // FourCC "HEVC", Annex B byte stream
extern const GUID MEDIASUBTYPE_MPEG_ADTS_AAC;  // AAC in ADTS frames
extern const GUID MEDIASUBTYPE_MPEG_LOAS;      // AAC in LATM, LOAS frames
extern const GUID MEDIASUBTYPE_DOLBY_AC3;
extern const GUID MEDIASUBTYPE_DOLBY_DDPLUS;  // enhanced AC-3
extern const GUID FORMAT_VideoInfo;
extern const GUID FORMAT_MPEG2Video;
extern const GUID FORMAT_WaveFormatEx;

// --- Class ids --------------------------------------------------------------

extern const CLSID CLSID_FilterGraph;         // {E436EBB3-524F-11CE-9F53-0020AF0BA770}
extern const CLSID CLSID_MulticastReceiver;   // {319F0815-ACEF-45FE-B497-A2E5D90A69D7}
extern const CLSID CLSID_MPEG2Demultiplexer;  // {AFB6C280-2C41-11D3-8A60-0000F81E0E4A}
extern const CLSID CLSID_Mpeg2Data;           // {C666E115-BB62-4027-A113-82D643FE2D99}
extern const CLSID CLSID_DSoundRender;        // {79376820-07D0-11CF-A24D-0020AFD79767}
extern const CLSID CLSID_VideoRenderer;       // built in; added by IGraphBuilder::Render

// --- Interfaces --------------------------------------------------------------

// An int, as Windows compilers make every enum: a value outside the two
// directions (a caller's "unknown") stays a valid value of the type.
enum PIN_DIRECTION : int { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

struct IBaseFilter;
struct IEnumPins;

struct IPin : IUnknown {
    STDMETHOD(QueryDirection)(PIN_DIRECTION* direction) = 0;
    // The media type the pin offers (output) or, once connected, carries.
    STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE* type) = 0;
    // S_OK when an input pin takes the type, S_FALSE when it does not.
    STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE* type) = 0;
    // The filter the pin belongs to, with a reference added.
    STDMETHOD(QueryPinFilter)(IBaseFilter** filter) = 0;

protected:
    ~IPin() = default;
};

struct IEnumPins : IUnknown {
    STDMETHOD(Next)(ULONG count, IPin** pins, ULONG* fetched) = 0;
    STDMETHOD(Skip)(ULONG count) = 0;
    STDMETHOD(Reset)() = 0;

protected:
    ~IEnumPins() = default;
};

struct IBaseFilter : IUnknown {
    STDMETHOD(EnumPins)(IEnumPins** pins) = 0;

protected:
    ~IBaseFilter() = default;
};

struct IGraphBuilder : IUnknown {
    STDMETHOD(AddFilter)(IBaseFilter* filter, LPCWSTR name) = 0;
    STDMETHOD(Connect)(IPin* output, IPin* input) = 0;
    STDMETHOD(Render)(IPin* output) = 0;

protected:
    ~IGraphBuilder() = default;
};

struct IMediaControl : IUnknown {
    STDMETHOD(Run)() = 0;
    STDMETHOD(Stop)() = 0;

protected:
    ~IMediaControl() = default;
};

// The multicast receiver's configuration; addresses and port in network byte order.
struct IReceiverAddressConfig : IUnknown {
    STDMETHOD(SetAdapterAddress)(ULONG address) = 0;
    STDMETHOD(GetAdapterAddress)(ULONG* address) = 0;
    STDMETHOD(SetGroupAddress)(ULONG address, USHORT port) = 0;
    STDMETHOD(GetGroupAddress)(ULONG* address, USHORT* port) = 0;

protected:
    ~IReceiverAddressConfig() = default;
};

// The receiver's configuration beyond the four calls above (a later
// interface, so that a receiver module of an earlier build is told apart by
// QueryInterface): a group of either address family, taken from one source
// only where one is given (IGMPv3 and MLDv2 source-specific multicast).
struct IReceiverAddressConfig2 : IReceiverAddressConfig {
    // `group` and `source` are `length` bytes each (4 IPv4, 16 IPv6) in
    // network byte order, the port too; a null or all-zero source takes every
    // source. Takes effect at the next run, as SetGroupAddress.
    STDMETHOD(SetSourceGroup)(const BYTE* group, ULONG length, USHORT port, const BYTE* source) = 0;
    // Why the latest run could not join: S_OK with the step and the system's
    // reason in `text` ("IP_ADD_MEMBERSHIP: No buffer space available");
    // S_FALSE and "" when it joined or has not run.
    STDMETHOD(GetJoinFailure)(LPSTR text, ULONG capacity) = 0;

protected:
    ~IReceiverAddressConfig2() = default;
};

struct IMpeg2Demultiplexer : IUnknown {
    STDMETHOD(CreateOutputPin)(AM_MEDIA_TYPE* type, LPWSTR name, IPin** pin) = 0;

protected:
    ~IMpeg2Demultiplexer() = default;
};

enum MEDIA_SAMPLE_CONTENT {
    MEDIA_TRANSPORT_PACKET = 0,
    MEDIA_ELEMENTARY_STREAM = 1,
    MEDIA_MPEG2_PSI = 2,
    MEDIA_TRANSPORT_PAYLOAD = 3,
};

struct IMPEG2PIDMap : IUnknown {
    STDMETHOD(MapPID)(ULONG count, ULONG* pids, MEDIA_SAMPLE_CONTENT content) = 0;
    STDMETHOD(UnmapPID)(ULONG count, ULONG* pids) = 0;

protected:
    ~IMPEG2PIDMap() = default;
};

using PID = WORD;
using TID = BYTE;

// A section as the sections filter hands it over: table id, the header word
// (bytes 1-2) in host byte order, then the rest of the section as transmitted.
#pragma pack(push, 1)
struct SECTION {
    BYTE TableId;
    WORD Header;
    BYTE SectionData[1];
};
#pragma pack(pop)

// What GetTable should match besides PID and table_id. Of the documented
// structure this layer declares the leading fields and honours only the
// table_id_extension; a filter that asks for anything else (raw filter bits,
// version, section number, current/next) is refused with E_NOTIMPL.
struct MPEG2_FILTER {
    BYTE bVersionNumber;  // 1
    WORD wFilterSize;     // sizeof(MPEG2_FILTER)
    BOOL fUseRawFilteringBits;
    BYTE Filter[16];
    BYTE Mask[16];
    BOOL fSpecifyTableIdExtension;
    WORD TableIdExtension;
    BOOL fSpecifyVersion;
    BYTE Version;
    BOOL fSpecifySectionNumber;
    BYTE SectionNumber;
    BOOL fSpecifyCurrentNext;
    BOOL fNext;
};

struct ISectionList : IUnknown {
    STDMETHOD(GetNumberOfSections)(WORD* count) = 0;
    STDMETHOD(GetSectionData)(WORD number, DWORD* size, SECTION** section) = 0;

protected:
    ~ISectionList() = default;
};

struct IMpeg2Data : IUnknown {
    // Blocks until a complete table (every section of one version) of the
    // table_id has been seen on the PID, or for at most timeout ms; fails after
    // the time limit. Sections of one PID and table_id with different
    // table_id_extension are different tables: a filter may name the one
    // wanted, else the one completed last is given. The time limit runs from
    // the moment the sections filter began collecting the PID (the PMT PIDs
    // from the PAT's arrival) while the stream flowed, so the call may return
    // before timeout ms, never after.
    STDMETHOD(GetTable)(PID pid, TID tableId, MPEG2_FILTER* filter, DWORD timeout, ISectionList** list) = 0;

protected:
    ~IMpeg2Data() = default;
};

extern const IID IID_IPin;
extern const IID IID_IEnumPins;
extern const IID IID_IBaseFilter;
extern const IID IID_IGraphBuilder;
extern const IID IID_IMediaControl;
extern const IID IID_IReceiverAddressConfig;   // {1CB42CC8-D32C-4F73-9267-C114DA470378}
extern const IID IID_IReceiverAddressConfig2;  // {6B1D4C2E-9A37-4F0B-8E5D-2C7A1F3B9D41}
extern const IID IID_IMpeg2Demultiplexer;
extern const IID IID_IMPEG2PIDMap;
extern const IID IID_IMpeg2Data;  // {9B396D40-F380-4E3C-A514-1A82BF6EBFE6}
extern const IID IID_ISectionList;

// --- Result codes of the graph manager and pins --------------------------------

#define VFW_E_INVALID_DIRECTION (static_cast<HRESULT>(0x80040208u))
#define VFW_E_NOT_CONNECTED (static_cast<HRESULT>(0x80040209u))
#define VFW_E_ALREADY_CONNECTED (static_cast<HRESULT>(0x80040204u))
#define VFW_E_CANNOT_CONNECT (static_cast<HRESULT>(0x80040217u))
#define VFW_E_CANNOT_RENDER (static_cast<HRESULT>(0x80040218u))
#define VFW_E_TYPE_NOT_ACCEPTED (static_cast<HRESULT>(0x8004022Au))
#define VFW_E_NOT_IN_GRAPH (static_cast<HRESULT>(0x8004025Fu))
