#include "platform/dshow/pin_search.h"

namespace {

// Matches neither direction.
constexpr PIN_DIRECTION UnknownDirection = static_cast<PIN_DIRECTION>(3);

}  // namespace

HRESULT FindPinByDirection(IBaseFilter* filter, PIN_DIRECTION direction, int n, IPin** pin)
{
    *pin = nullptr;
    IEnumPins* enumerator = nullptr;
    HRESULT hr = filter->EnumPins(&enumerator);
    if (FAILED(hr))
        return hr;
    if (enumerator == nullptr)
        return E_FAIL;

    hr = E_FAIL;
    IPin* candidate = nullptr;
    while (enumerator->Next(1, &candidate, nullptr) == S_OK && candidate != nullptr) {
        // The query's result is not looked at: a pin that does not answer keeps
        // a direction that matches neither.
        PIN_DIRECTION candidateDirection = UnknownDirection;
        candidate->QueryDirection(&candidateDirection);
        if (candidateDirection == direction && n-- == 0) {
            *pin = candidate;  // keeps the enumerator's reference
            hr = S_OK;
            break;
        }
        candidate->Release();
        candidate = nullptr;
    }
    enumerator->Release();
    return hr;
}

IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    IPin* pin = nullptr;
    if (filter != nullptr)
        FindPinByDirection(filter, direction, 0, &pin);
    return pin;
}
