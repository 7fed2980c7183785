/*
 * Keeps a list of event sinks and calls them when an event fires. Advise stores one IDispatch
 * reference per connection under a cookie, Unadvise finds the entry by that cookie and gives the
 * reference back, and Fire goes through a copy of the list. The container is held as a plain
 * pointer without a reference, usable until DetachContainer clears it.
 */
#include "connection_point.h"

namespace browser_double {

ConnectionPoint::ConnectionPoint(const IID& events, IConnectionPointContainer* container)
    : events_(events), container_(container) {}

ConnectionPoint::~ConnectionPoint() {
  for (Sink& sink : sinks_) sink.dispatch->Release();
}

void ConnectionPoint::Fire(DISPID id, DISPPARAMS* params, VARIANT* result) {
  // Looping over sinks_ itself would break once a handler's Advise or Unadvise changes the vector.
  // The added references also keep a sink alive that disconnects during the event.
  std::vector<ComPtr<IDispatch>> receivers;
  for (Sink& sink : sinks_) {
    sink.dispatch->AddRef();
    receivers.emplace_back();
    *receivers.back().Put() = sink.dispatch;
  }
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  for (ComPtr<IDispatch>& receiver : receivers) {
    // VariantClear acts on the current type, so the caller must pass an initialised VARIANT.
    // Invoke's HRESULT is ignored: one failing sink does not stop the others.
    if (result) VariantClear(result);
    receiver->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params ? params : &none,
                     result, nullptr, nullptr);
  }
}

HRESULT ConnectionPoint::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) return HandOut(this, out);
  return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = events_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!container_) return E_UNEXPECTED;
  return HandOut(container_, reinterpret_cast<void**>(out));
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  return Guarded([&]() -> HRESULT {
    if (!sink || !cookie) return E_POINTER;
    *cookie = 0;
    IDispatch* dispatch = nullptr;
    if (FAILED(sink->QueryInterface(events_, reinterpret_cast<void**>(&dispatch))) &&
        FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
      return CONNECT_E_CANNOTCONNECT;
    }
    if (!dispatch) return CONNECT_E_CANNOTCONNECT;
    // The reference from QueryInterface has no owner until push_back succeeds. Guarded turns the
    // rethrown exception into an HRESULT.
    try {
      sinks_.push_back({nextCookie_, dispatch});
    } catch (...) {
      dispatch->Release();
      throw;
    }
    *cookie = nextCookie_++;
    return S_OK;
  });
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
    if (it->cookie == cookie) {
      IDispatch* dispatch = it->dispatch;
      // Erasing invalidates the iterator, hence the copied pointer. The release comes last because
      // it may destroy the sink and run code that calls back into this list.
      sinks_.erase(it);
      dispatch->Release();
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

}  // namespace browser_double
