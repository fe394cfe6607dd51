#include "platform/dshow/pin_search.h"

#include "platform/com/com_ptr.h"

namespace {

// Matches neither direction.
constexpr PIN_DIRECTION UnknownDirection = static_cast<PIN_DIRECTION>(3);

}  // namespace

HRESULT FindPinByDirection(IBaseFilter* filter, PIN_DIRECTION direction, int n, IPin** pin)
{
    *pin = nullptr;
    ComPtr<IEnumPins> enumerator;
    HRESULT hr = filter->EnumPins(enumerator.put());
    if (FAILED(hr))
        return hr;
    if (!enumerator)
        return E_FAIL;

    ComPtr<IPin> candidate;
    while (enumerator->Next(1, candidate.put(), nullptr) == S_OK && candidate) {
        // The query's result is not looked at: a pin that does not answer keeps
        // a direction that matches neither.
        PIN_DIRECTION candidateDirection = UnknownDirection;
        candidate->QueryDirection(&candidateDirection);
        if (candidateDirection == direction && n-- == 0) {
            *pin = candidate.detach();  // keeps the enumerator's reference
            return S_OK;
        }
    }
    return E_FAIL;
}

IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    IPin* pin = nullptr;
    if (filter != nullptr)
        FindPinByDirection(filter, direction, 0, &pin);
    return pin;
}
