#include "wsd/network_receiver.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/boot_clock.h"
#include "platform/file_system.h"
#include "wsd/device_address.h"
#include "wsd/device_client.h"
#include "wsd/device_path.h"
#include "wsd/discovery_socket.h"
#include "wsd/event_listener.h"
#include "wsd/eventing.h"
#include "wsd/route_watch.h"
#include "wsd/soap.h"

namespace brelvin::wsd {
namespace {

using Clock = platform::BootClock;

constexpr const char* kEventPath = "/wsd/";
constexpr const char* kEndPath = "/end/";
constexpr std::size_t kMaxEventBytes = 64 * 1024;
constexpr std::chrono::seconds kShortestExpiry{2};
// Announcements can be forged (UDP's sender is easily faked on a local
// network): the subscriptions they set off are at most one a minute per
// device, so they cannot churn the panel or the device.
constexpr std::chrono::seconds kAnnouncedResubscribeGap{60};
constexpr std::chrono::seconds kIgnoredAnnouncementLogGap{60};
constexpr std::size_t kMaxUnanswered = 32;

struct Device {
    std::string spec;  // the configured text that found it
    std::string name;
    std::string endpoint;
    unsigned long metadata_version = 0;
    std::optional<AppSequence> sequence;  // of the newest announcement believed
    std::string address;                  // numeric, the device's own: every request goes there
    std::string xaddr;
    std::string service;                // the scan service's address in use
    std::vector<std::string> services;  // every address it has at the device's own
    std::string peer;                   // numeric address events must come from
    std::string local;                  // our address toward it
    std::string path_token;
    std::map<std::string, std::string> profile_by_context;
    std::optional<Subscription> subscription;
    Clock::time_point due;        // next renewal
    Clock::time_point renewed{};  // the last subscription or renewal taken
    bool resubscribe = false;
    std::string problem;                      // why the last subscription or renewal failed
    Clock::time_point announced_resubscribe;  // the last one an announcement set off
    Clock::time_point ignored_logged;         // the last ignored announcement logged
};

std::string UrlHost(const std::string& address) {
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

ListenerResponse Fault(unsigned status, const char* code, const std::string& reason) {
    ListenerResponse response;
    response.status = status;
    response.body = BuildFault({code, "", reason}, "");
    return response;
}

// Events are one-way: the device hears 202 and nothing more.
ListenerResponse Accepted() {
    return ListenerResponse{};
}

}  // namespace

struct NetworkReceiver::State {
    ReceiverOptions options;
    LogLine log;

    mutable std::mutex mutex;   // devices, presses
    std::list<Device> devices;  // stable: the listener holds no reference across calls
    // Subscriptions whose Unsubscribe got no answer: still recorded, so that
    // the next start tries again.
    std::vector<Subscription> unanswered;
    std::deque<Press> presses;
    // Why a spec found no device it could serve, as last said.
    std::map<std::string, std::string> problem_by_spec;

    std::condition_variable pressed;  // presses arrived

    // The network's chores (looking for devices, subscribing, renewing,
    // announcements) run on a thread of their own, so that no exchange with
    // a device keeps the caller from its signals and presses. Setting
    // `stop_worker` ends the exchange under way.
    std::thread worker;
    std::atomic<bool> stop_worker{false};
    std::chrono::nanoseconds asleep{0};  // as the last round saw it
    RouteWatch routes;
    Clock::time_point next_route_look;

    std::map<std::string, std::unique_ptr<EventListener>> listeners;  // by local address
    std::map<std::string, Clock::time_point> next_look;               // by spec
    HelloListener hello;
    bool hello_started = false;

    ListenerResponse Handle(const ListenerRequest& request);
    // Half the subscription's time, but never so often that a device
    // answering with seconds is asked all the time.
    std::chrono::seconds RenewalInterval(std::chrono::seconds expires) const {
        return std::max(expires / 2, options.shortest_renewal);
    }
    void RecordSubscriptions();
    void EndLeftSubscriptions();
    bool Admits(const std::string& peer) const;
    void Announced(Device& device, const HelloListener::Received& received,
                   const DiscoveredDevice& announced);
    void LookFor(const std::string& spec);
    bool Subscribe(Device& device);
    bool SubscribeAt(Device& device, const std::string& service, bool* answered);
    void Unsubscribe(Device& device);
    void Renew(Device& device);
    EventListener* ListenerFor(const std::string& local);
    void ReadHellos(std::chrono::milliseconds wait);
    void Maintain();
    void FollowRoutes();
    void StopWorker();
    HttpLimits Limits() const {
        HttpLimits limits{kMaxSoapBytes};
        limits.cancel = &stop_worker;
        return limits;
    }
};

ListenerResponse NetworkReceiver::State::Handle(const ListenerRequest& request) {
    const bool event_path = request.path.rfind(kEventPath, 0) == 0;
    const bool end_path = request.path.rfind(kEndPath, 0) == 0;
    const std::string token =
        event_path || end_path ? request.path.substr(std::string_view(kEventPath).size()) : "";
    const std::string peer = NormalizedAddress(request.peer);
    std::lock_guard lock(mutex);
    const auto device = std::find_if(devices.begin(), devices.end(), [&](const Device& d) {
        return !token.empty() && d.subscription && d.path_token == token;
    });
    if (device == devices.end()) {
        log("refused a request from " + peer + " to an unknown path");
        return Fault(404, "Sender", "unknown path");
    }
    if (peer != device->peer) {
        log("refused a request from " + peer + " on the path of " + device->name + " (" +
            device->peer + ")");
        return Fault(403, "Sender", "not the subscribed device");
    }
    if (request.method != "POST") {
        log("refused a " + ShownText(request.method, 16) + " request from " + peer);
        return Fault(405, "Sender", "POST only");
    }
    if (request.too_large) {
        log("refused an oversized message from " + device->name);
        return Fault(413, "Sender", "message too large");
    }
    if (end_path) {
        log(device->name + " ended the subscription; subscribing again");
        device->resubscribe = true;
        device->due = Clock::now();
        return Accepted();
    }
    std::string error;
    const auto event = ParseScanAvailableEvent(request.body, &error);
    if (!event) {
        log("refused a message from " + device->name + ": " + error);
        return Fault(400, "Sender", error);
    }
    const auto profile = device->profile_by_context.find(event->context);
    if (profile == device->profile_by_context.end()) {
        log("refused an event from " + device->name + " for a destination that is not ours");
        return Fault(400, "Sender", "unknown ClientContext");
    }
    std::string destination_token;
    for (const auto& t : device->subscription->tokens) {
        if (t.context == event->context) {
            destination_token = t.token;
        }
    }
    Press press;
    press.scanner = device->name;
    press.device_key = device->service;
    press.profile = profile->second;
    press.input_source = event->input_source;
    press.device_path =
        FormatDevicePath({device->service, event->scan_identifier, destination_token});
    presses.push_back(std::move(press));
    pressed.notify_one();
    return Accepted();
}

// One line a live subscription: its manager's address and identifier, the
// two things Unsubscribe needs. Written whole each time, so a crash leaves
// the old list or the new one.
void NetworkReceiver::State::RecordSubscriptions() {
    if (options.subscriptions_file.empty()) {
        return;
    }
    std::string text;
    {
        std::lock_guard lock(mutex);
        for (const Device& device : devices) {
            if (device.subscription) {
                text +=
                    device.subscription->manager + "\t" + device.subscription->identifier + "\n";
            }
        }
        for (const Subscription& left : unanswered) {
            text += left.manager + "\t" + left.identifier + "\n";
        }
    }
    // Its identifiers end the subscriptions: the user's alone.
    if (!platform::WriteFileAtomically(options.subscriptions_file, text, 0600)) {
        log("cannot record the subscriptions in " + options.subscriptions_file);
    }
}

// Runs first on the receiver's thread, so that devices that do not answer
// keep nobody from signals and presses. What is not ended before the
// receiver stops stays recorded for the next start.
void NetworkReceiver::State::EndLeftSubscriptions() {
    std::string text;
    if (options.subscriptions_file.empty() ||
        !platform::ReadWholeFile(options.subscriptions_file, &text)) {
        return;
    }
    std::vector<Subscription> left;
    std::size_t at = 0;
    while (at < text.size() && left.size() < kMaxUnanswered) {
        const auto end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        const auto tab = line.find('\t');
        if (tab == std::string::npos || !ParseUrl(line.substr(0, tab))) {
            continue;
        }
        Subscription subscription;
        subscription.manager = line.substr(0, tab);
        subscription.identifier = line.substr(tab + 1);
        left.push_back(std::move(subscription));
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        std::optional<HttpReply> reply;
        if (!stop_worker) {
            std::string error;
            HttpLimits limits = Limits();
            limits.total = std::chrono::seconds(5);
            reply = Exchange(left[i].manager, BuildUnsubscribe(left[i]), limits, &error);
        }
        if (!reply && stop_worker) {
            std::lock_guard lock(mutex);
            unanswered.insert(unanswered.end(), left.begin() + static_cast<std::ptrdiff_t>(i),
                              left.end());
            break;
        }
        log("ended a subscription an earlier run left at " + left[i].manager +
            (reply && reply->status >= 200 && reply->status < 300 ? "" : " (no answer)"));
    }
    RecordSubscriptions();
}

// Only the devices we subscribed with may connect; anyone else is turned
// away before a byte is read, so strangers hold no connection slot.
bool NetworkReceiver::State::Admits(const std::string& peer) const {
    const std::string address = NormalizedAddress(peer);
    std::lock_guard lock(mutex);
    return std::any_of(devices.begin(), devices.end(), [&](const Device& d) {
        return d.address == address || (!d.peer.empty() && d.peer == address);
    });
}

EventListener* NetworkReceiver::State::ListenerFor(const std::string& local) {
    auto& listener = listeners[local];
    if (!listener) {
        auto started = std::make_unique<EventListener>();
        std::string error;
        if (!started->Start(
                local, kMaxEventBytes, [this](const ListenerRequest& r) { return Handle(r); },
                &error, [this](const std::string& peer) { return Admits(peer); },
                options.event_port)) {
            log("cannot listen for events: " + error);
            listeners.erase(local);
            return nullptr;
        }
        log("listening for events on " + UrlHost(local) + ":" + std::to_string(started->Port()));
        listener = std::move(started);
    }
    return listener.get();
}

// Devices with more than one address for their scan service (a second
// network interface, on record in sane-airscan and a WSD receiver's
// history) are tried at each in turn; the one that answered is kept first.
bool NetworkReceiver::State::Subscribe(Device& device) {
    std::vector<std::string> services = device.services;
    const auto current = std::find(services.begin(), services.end(), device.service);
    if (current != services.end()) {
        std::rotate(services.begin(), current, current + 1);
    } else {
        services.insert(services.begin(), device.service);
    }
    for (const auto& service : services) {
        bool answered = false;
        if (SubscribeAt(device, service, &answered)) {
            return true;
        }
        if (answered || stop_worker) {
            return false;  // the device itself said no
        }
    }
    return false;
}

bool NetworkReceiver::State::SubscribeAt(Device& device, const std::string& service,
                                         bool* answered) {
    {
        std::lock_guard lock(mutex);
        device.service = service;
    }
    const auto peer = AddressOnDevice(device.service, device.address);
    if (!peer) {
        log(device.name + ": its scan service " + ShownText(device.service, 128) +
            " is not at the device's address " + device.address + "; not used");
        return false;
    }
    const auto local = LocalAddressToward(*peer);
    if (!local) {
        log(device.name + ": no route to its scan service " + device.service);
        return false;
    }
    EventListener* listener = ListenerFor(*local);
    if (listener == nullptr) {
        return false;
    }
    const std::string path_token = RandomHex(16);
    std::map<std::string, std::string> profile_by_context;
    SubscribeRequest request;
    request.service = device.service;
    const std::string base = "http://" + UrlHost(*local) + ":" + std::to_string(listener->Port());
    request.notify_to = base + kEventPath + path_token;
    request.end_to = base + kEndPath + path_token;
    request.identifier = NewMessageId();
    request.expires = options.expires;
    std::string names;
    for (const auto& profile : options.profiles) {
        const std::string context = "brelvin-" + RandomHex(8);
        const std::string shown = options.display_prefix + ": " + profile;
        request.destinations.push_back({shown, context});
        profile_by_context[context] = profile;
        names += (names.empty() ? "\"" : ", \"") + shown + "\"";
    }
    std::string error;
    const auto reply = Exchange(device.service, BuildSubscribe(request), Limits(), &error);
    *answered = reply.has_value();
    auto subscription = reply ? ParseSubscribeResponse(reply->body, &error) : std::nullopt;
    if (!subscription) {
        log(device.name + ": cannot subscribe: " + error);
        std::lock_guard lock(mutex);
        device.problem = "cannot subscribe: " + error;
        return false;
    }
    // Renew and Unsubscribe go to the device itself, whatever manager
    // address it names.
    if (!AddressOnDevice(subscription->manager, device.address)) {
        subscription->manager = device.service;
    }
    subscription->expires = std::max(subscription->expires, kShortestExpiry);
    const std::string subscribed =
        device.name + " (" + device.service + "): on its panel as " + names + "; renewed every " +
        std::to_string(RenewalInterval(subscription->expires).count()) + " s";
    std::unique_lock lock(mutex);
    device.peer = NormalizedAddress(*peer);
    device.local = *local;
    device.path_token = path_token;
    device.profile_by_context = std::move(profile_by_context);
    device.due = Clock::now() + RenewalInterval(subscription->expires);
    device.renewed = Clock::now();
    device.problem.clear();
    problem_by_spec.erase(device.spec);
    device.resubscribe = false;
    device.subscription = std::move(subscription);
    lock.unlock();
    // Recorded before it is said: a crash after the line leaves nothing
    // unrecorded on the device.
    RecordSubscriptions();
    log(subscribed);
    return true;
}

void NetworkReceiver::State::Unsubscribe(Device& device) {
    std::optional<Subscription> subscription;
    {
        std::lock_guard lock(mutex);
        subscription.swap(device.subscription);
    }
    if (!subscription) {
        return;
    }
    std::string error;
    HttpLimits limits{kMaxSoapBytes};
    limits.total = std::chrono::seconds(5);
    const auto reply =
        Exchange(subscription->manager, BuildUnsubscribe(*subscription), limits, &error);
    if (reply && reply->status >= 200 && reply->status < 300) {
        log(device.name + ": unsubscribed");
    } else if (!reply) {
        std::lock_guard lock(mutex);
        unanswered.push_back(std::move(*subscription));
        if (unanswered.size() > kMaxUnanswered) {
            unanswered.erase(unanswered.begin());
        }
    }
    RecordSubscriptions();
}

void NetworkReceiver::State::Renew(Device& device) {
    std::optional<Subscription> subscription;
    bool resubscribe = false;
    {
        std::lock_guard lock(mutex);
        subscription = device.subscription;
        resubscribe = device.resubscribe;
    }
    std::string error;
    std::optional<std::chrono::seconds> expires;
    if (subscription && !resubscribe) {
        const auto reply = Exchange(subscription->manager,
                                    BuildRenew(*subscription, options.expires), Limits(), &error);
        expires = reply ? ParseRenewResponse(reply->body, &error) : std::nullopt;
    }
    if (expires) {
        std::lock_guard lock(mutex);
        if (device.subscription) {
            device.subscription->expires = std::max(*expires, kShortestExpiry);
            device.due = Clock::now() + RenewalInterval(device.subscription->expires);
            device.renewed = Clock::now();
        }
        return;
    }
    if (!error.empty()) {
        log(device.name + ": renewal failed (" + error + "); subscribing again");
        std::lock_guard lock(mutex);
        device.problem = "renewal failed: " + error;
    }
    // A device that restarted has forgotten us; one that has not would
    // show our destinations twice, so the old subscription is ended first.
    Unsubscribe(device);
    std::string why;
    if (auto metadata = GetMetadata(device.xaddr, device.endpoint, &why, &stop_worker)) {
        auto services = ServicesOnDevice(*metadata, device.address);
        if (!services.empty()) {
            std::lock_guard lock(mutex);
            if (std::find(services.begin(), services.end(), device.service) == services.end()) {
                device.service = services.front();
            }
            device.services = std::move(services);
        }
    }
    if (!Subscribe(device)) {
        std::lock_guard lock(mutex);
        device.due = Clock::now() + options.retry;
        device.resubscribe = true;
    }
}

void NetworkReceiver::State::LookFor(const std::string& spec) {
    std::vector<std::string> problems;
    auto found =
        FindScanners(spec, options.probe_wait, &problems, std::chrono::seconds(20), &stop_worker);
    if (stop_worker) {
        return;
    }
    std::string said;
    for (const auto& problem : problems) {
        log(problem);
        said += (said.empty() ? "" : "; ") + problem;
    }
    if (found.empty() && problems.empty()) {
        said = spec + ": no network scanner answered";
        log(said);
    }
    if (found.empty()) {
        std::lock_guard lock(mutex);
        problem_by_spec[spec] = said;
    }
    for (auto& scanner : found) {
        const std::string service = scanner.metadata.scan_services.front();
        const bool known = std::any_of(devices.begin(), devices.end(),
                                       [&](const Device& d) { return d.service == service; });
        if (known) {
            continue;
        }
        Device device;
        device.spec = spec;
        device.name = !scanner.metadata.friendly_name.empty() ? scanner.metadata.friendly_name
                      : !scanner.metadata.model.empty()       ? scanner.metadata.model
                                                              : service;
        if (spec == "auto") {
            // Any host that answers a multicast probe joins: say who it is
            // before its panel gets the user's destinations.
            log("found the network scanner " + device.name + " (" +
                (scanner.metadata.model.empty() ? std::string("model unknown")
                                                : scanner.metadata.model) +
                ") at " + scanner.address +
                "; serving it, as \"auto\" serves every scanner "
                "that answers on the network");
        }
        device.endpoint = scanner.discovery.endpoint;
        device.metadata_version = scanner.discovery.metadata_version;
        device.sequence = scanner.discovery.sequence;
        device.address = scanner.address;
        device.xaddr = scanner.xaddr;
        device.service = service;
        device.services = scanner.metadata.scan_services;
        {
            std::lock_guard lock(mutex);
            devices.push_back(std::move(device));
        }
        if (!Subscribe(devices.back())) {
            std::lock_guard lock(mutex);
            const Device& refused = devices.back();
            problem_by_spec[spec] =
                refused.name + ": " +
                (refused.problem.empty() ? std::string("not served") : refused.problem);
            devices.pop_back();
        }
    }
}

// Hello and Bye are believed only from the address the device was found
// at, and only when newer than the last one believed (AppSequence): a
// replayed or stale announcement, or one from anyone else carrying the
// device's endpoint (every device broadcasts it), changes nothing. A
// device that really moved is found again by the next look for it.
void NetworkReceiver::State::Announced(Device& device, const HelloListener::Received& received,
                                       const DiscoveredDevice& announced) {
    const auto now = Clock::now();
    if (NormalizedAddress(received.sender) != device.address) {
        if (now - device.ignored_logged >= kIgnoredAnnouncementLogGap) {
            device.ignored_logged = now;
            log("ignored an announcement for " + device.name + " from " +
                NormalizedAddress(received.sender) + ", not the device's address " +
                device.address);
        }
        return;
    }
    const auto& sequence = received.message.sequence;
    if (sequence && device.sequence && !IsNewer(*sequence, *device.sequence)) {
        return;  // stale or replayed
    }
    // A new InstanceId is a new start of the device, whatever its metadata
    // version says: it has forgotten our subscription.
    const bool new_start =
        sequence && device.sequence && sequence->instance_id > device.sequence->instance_id;
    if (sequence) {
        device.sequence = sequence;
    }
    std::lock_guard lock(mutex);
    const bool bye = received.message.kind == DiscoveryKind::kBye;
    if (!bye && announced.metadata_version == device.metadata_version && !new_start &&
        device.subscription && !device.resubscribe) {
        return;
    }
    // Never later than what is due anyway, so announcements cannot put a
    // renewal off either.
    const auto soonest = std::max(bye ? now + options.retry : now,
                                  device.announced_resubscribe + kAnnouncedResubscribeGap);
    device.due = std::min(device.due, soonest);
    device.announced_resubscribe = soonest;
    device.resubscribe = true;
    if (bye) {
        // The subscription is kept: should the device not have gone, it is
        // ended before subscribing again.
        log(device.name + " said goodbye");
        return;
    }
    const auto wait = std::chrono::duration_cast<std::chrono::seconds>(device.due - now);
    log(device.name + " has restarted; subscribing again" +
        (wait.count() > 0 ? " in " + std::to_string(wait.count()) + " s" : ""));
    device.metadata_version = announced.metadata_version;
    for (const auto& xaddr : announced.xaddrs) {
        if (AddressOnDevice(xaddr, device.address)) {
            device.xaddr = xaddr;
            break;
        }
    }
}

void NetworkReceiver::State::ReadHellos(std::chrono::milliseconds wait) {
    if (!hello_started) {
        const auto end = Clock::now() + wait;
        while (!stop_worker && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return;
    }
    for (const auto& received : hello.Poll(wait)) {
        for (const auto& announced : received.message.devices) {
            for (Device& device : devices) {
                if (!device.endpoint.empty() && device.endpoint == announced.endpoint) {
                    Announced(device, received, announced);
                }
            }
        }
    }
}

NetworkReceiver::NetworkReceiver(ReceiverOptions options, LogLine log)
    : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
    state_->log = std::move(log);
    state_->asleep =
        state_->options.time_asleep ? state_->options.time_asleep() : platform::TimeAsleep();
    // Without netlink the routes are looked at every 30 s all the same.
    static_cast<void>(state_->routes.Start());
    if (state_->options.hello_port != 0) {
        std::string error;
        state_->hello_started = state_->hello.Start(state_->options.hello_port, &error);
        if (!state_->hello_started) {
            state_->log("not listening for devices' announcements (" + error +
                        "); a restarted device is noticed at its next renewal");
        }
    }
}

NetworkReceiver::~NetworkReceiver() {
    state_->StopWorker();
    // The listeners stop before the devices they look at go.
    state_->listeners.clear();
}

void NetworkReceiver::State::Maintain() {
    const auto now = Clock::now();
    // Asleep for a while, the devices may have let the subscriptions lapse
    // (and a device may have restarted unheard): renewed at once, and made
    // again where a renewal fails.
    const auto slept = options.time_asleep ? options.time_asleep() : platform::TimeAsleep();
    if (slept - asleep > std::chrono::seconds(2)) {
        if (!devices.empty()) {
            log("the computer woke from sleep; renewing the subscriptions now");
        }
        std::lock_guard lock(mutex);
        for (Device& device : devices) {
            device.due = std::min(device.due, now);
        }
    }
    asleep = slept;
    FollowRoutes();
    for (const auto& spec : options.scanners) {
        const bool has_device = std::any_of(devices.begin(), devices.end(),
                                            [&](const Device& d) { return d.spec == spec; });
        auto& next = next_look[spec];
        // "auto" keeps looking for devices that join later.
        if ((!has_device || spec == "auto") && now >= next && !stop_worker) {
            next = now + (has_device ? options.retry * 10 : options.retry);
            LookFor(spec);
        }
    }
    for (Device& device : devices) {
        bool due = false;
        {
            std::lock_guard lock(mutex);
            due = Clock::now() >= device.due;
        }
        if (due && !stop_worker) {
            Renew(device);
        }
    }
    ReadHellos(std::chrono::milliseconds(200));
}

// When the address a device reaches us at changes, its events would go to
// an address we no longer have: the subscription is made again, with a
// listener on the new address in its NotifyTo.
void NetworkReceiver::State::FollowRoutes() {
    const auto now = Clock::now();
    if (!routes.Changed() && now < next_route_look) {
        return;
    }
    next_route_look = now + std::chrono::seconds(30);
    for (Device& device : devices) {
        std::string peer, local;
        {
            std::lock_guard lock(mutex);
            if (!device.subscription || device.resubscribe) {
                continue;
            }
            peer = device.peer;
            local = device.local;
        }
        const auto now_local = LocalAddressToward(peer);
        if (!now_local || *now_local == local) {
            continue;
        }
        log("the way to " + device.name + " changed (it reaches us at " + *now_local +
            " now, not " + local + "); subscribing again");
        std::lock_guard lock(mutex);
        device.resubscribe = true;
        device.due = now;
    }
}

void NetworkReceiver::State::StopWorker() {
    stop_worker = true;
    if (worker.joinable()) {
        worker.join();
    }
}

void NetworkReceiver::Step(std::chrono::milliseconds wait, const PressHandler& on_press) {
    State& s = *state_;
    if (!s.worker.joinable() && !s.stop_worker) {
        s.worker = std::thread([&s] {
            s.EndLeftSubscriptions();
            while (!s.stop_worker) {
                s.Maintain();
            }
        });
    }
    std::deque<Press> presses;
    {
        std::unique_lock lock(s.mutex);
        s.pressed.wait_for(lock, wait, [&] { return !s.presses.empty(); });
        presses.swap(s.presses);
    }
    for (const auto& press : presses) {
        on_press(press);
    }
}

void NetworkReceiver::UnsubscribeAll() {
    state_->StopWorker();
    for (Device& device : state_->devices) {
        state_->Unsubscribe(device);
    }
}

std::vector<ScannerStatus> NetworkReceiver::Status() const {
    const auto now = Clock::now();
    const auto system_now = std::chrono::system_clock::now();
    const auto on_wall_clock = [&](Clock::time_point at) {
        return system_now +
               std::chrono::duration_cast<std::chrono::system_clock::duration>(at - now);
    };
    std::lock_guard lock(state_->mutex);
    std::vector<ScannerStatus> scanners;
    for (const std::string& spec : state_->options.scanners) {
        bool found = false;
        for (const Device& device : state_->devices) {
            if (device.spec != spec) {
                continue;
            }
            found = true;
            ScannerStatus status;
            status.spec = spec;
            status.name = device.name;
            status.address = device.address;
            status.service = device.service;
            status.served = device.subscription.has_value();
            if (status.served) {
                for (const auto& profile : state_->options.profiles) {
                    status.destinations.push_back(state_->options.display_prefix + ": " + profile);
                }
                status.next_renewal = on_wall_clock(device.due);
            }
            if (device.renewed != Clock::time_point{}) {
                status.last_renewal = on_wall_clock(device.renewed);
            }
            status.problem = device.problem;
            scanners.push_back(std::move(status));
        }
        if (!found) {
            ScannerStatus status;
            status.spec = spec;
            if (const auto problem = state_->problem_by_spec.find(spec);
                problem != state_->problem_by_spec.end()) {
                status.problem = problem->second;
            }
            scanners.push_back(std::move(status));
        }
    }
    return scanners;
}

std::size_t NetworkReceiver::LiveSubscriptions() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<std::size_t>(
        std::count_if(state_->devices.begin(), state_->devices.end(),
                      [](const Device& d) { return d.subscription.has_value(); }));
}

}  // namespace brelvin::wsd
