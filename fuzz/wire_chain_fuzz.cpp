// Fuzz target: the wire chain of a scan, from transport packets to program
// entries. The input, cut into whole 188-byte packets (each given the sync
// byte: the demultiplexer hands over only synchronised packets), reaches the
// sections filter's table store as one delivery; the program table reader then
// reads the PAT, the SDT and every PMT from it, in the scan's order, through
// the filter's GetTable and the real section lists (header word in host byte
// order). Nothing more can arrive, so every GetTable is answered at once.

#include "filters/sections/section_tables.h"
#include "ts/packet.h"
#include "tests/si/fake_mpeg2_data.h"
#include "tests/si/reader_fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The sections filter's IMpeg2Data over a table store.
class StoreMpeg2Data final : public IMpeg2Data {
public:
    explicit StoreMpeg2Data(SectionTables* tables)
        : tables_(tables)
    { }
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override
    {
        if (riid != IID_IUnknown && riid != IID_IMpeg2Data) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IMpeg2Data*>(this);
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(GetTable)(PID pid, TID tableId, MPEG2_FILTER* filter, DWORD, ISectionList** list) override
    {
        return tables_->GetTable(pid, tableId, filter, 0, list);
    }

private:
    SectionTables* tables_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> packets(data, data + size - size % ts::PacketSize);
    for (size_t at = 0; at < packets.size(); at += ts::PacketSize)
        packets[at] = 0x47;
    SectionTables tables;
    tables.PushPackets(packets.data(), packets.size());
    StoreMpeg2Data mpeg2Data(&tables);
    FakeSectionsFilter filter(&mpeg2Data);
    ReadAndCheckServiceInformation(&filter);
    return 0;
}
