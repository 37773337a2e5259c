/*
 * Translates between Janus's JSON and the call's own structs, without sending or receiving
 * anything itself. parseAnswer passes one BoundedReader through all the parts of an answer, and a
 * single broken bound discards the whole. The request builders nest their bodies with object() and
 * message(), and leave transaction, session and handle ids to the caller. Two text helpers find
 * the room number in an address and the media ids in an SDP.
 */
#include "voice/JanusMessages.h"

#include "common/StrictJson.h"

namespace ln::janus
{

namespace
{
using Kind = Answer::Kind;

constexpr std::size_t mostTokenBytes = 64;
constexpr std::size_t mostCandidateBytes = 1024;

// Reads values of an answer; any bound broken marks the whole answer refused.
class BoundedReader
{
public:
    // Goes from true to false and never back, so one check at the end covers all reads.
    bool ok = true;

    std::string text (const juce::var& value, std::size_t most)
    {
        // A missing or non-string value reads as empty and breaks no bound; only an oversized one
        // does. The limit counts UTF-8 bytes, not characters.
        if (! value.isString())
            return {};
        auto bytes = value.toString().toStdString();
        ok = ok && bytes.size() <= most;
        return bytes;
    }

    static juce::int64 id (const juce::var& value)
    {
        // Zero stands for "no id": text, fractions, negative numbers and missing values all end up
        // there.
        const auto number = value.isInt() || value.isInt64() ? (juce::int64) value : juce::int64 { 0 };
        return number > 0 ? number : 0;
    }

    const juce::Array<juce::var>& list (const juce::var& value, std::size_t most)
    {
        // A lasting empty array lets every path return a reference. A real list belongs to the
        // value passed in and lives only as long as that does.
        static const juce::Array<juce::var> none;
        const auto* items = value.getArray();
        if (items == nullptr)
            return none;
        ok = ok && (std::size_t) items->size() <= most;
        // Once any bound is broken, lists read as empty, so the loops over them stop doing work
        // for an answer that will be refused.
        return ok ? *items : none;
    }

    Stream stream (const juce::var& value, const char* descriptionKey)
    {
        // Streams of other kinds are kept with the audio flag false, so the list still mirrors the
        // one received.
        return { text (value["mid"], mostTokenBytes), text (value[descriptionKey], mostNameBytes),
                 value["type"] == juce::var ("audio") };
    }

    std::vector<Stream> streams (const juce::var& value, const char* descriptionKey)
    {
        std::vector<Stream> read;
        for (const auto& item : list (value, mostStreams))
            read.push_back (stream (item, descriptionKey));
        return read;
    }

    std::vector<Publisher> publishers (const juce::var& value)
    {
        std::vector<Publisher> read;
        // An entry without a usable id is skipped alone; it doesn't refuse the answer.
        for (const auto& item : list (value, mostPublishers))
            if (const auto publisherId = id (item["id"]); publisherId != 0)
                read.push_back ({ publisherId, text (item["display"], mostNameBytes), streams (item["streams"], "description") });
        return read;
    }
};

Kind kindOf (const juce::var& name)
{
    static const std::pair<const char*, Kind> kinds[] = {
        { "success", Kind::success }, { "ack", Kind::ack }, { "error", Kind::error }, { "event", Kind::event },
        { "trickle", Kind::trickle }, { "webrtcup", Kind::webrtcup }, { "hangup", Kind::hangup },
        { "detached", Kind::detached }, { "timeout", Kind::timeout },
    };
    for (const auto& [text, kind] : kinds)
        if (name == juce::var (text))
            return kind;
    // An unknown name is a valid answer of no special kind, not an error.
    return Kind::other;
}

// Also runs for answers without plugin data: indexing an empty var gives another empty var, so the
// fields just come out empty.
void readPluginData (const juce::var& data, Answer& answer, BoundedReader& reader)
{
    answer.videoroom = reader.text (data["videoroom"], mostTokenBytes);
    // Only a non-zero code is stored, so that the top-level error code parseAnswer read earlier
    // isn't wiped.
    if (const auto code = jsonInt (data["error_code"]); code != 0)
        answer.errorCode = code;
    if (answer.videoroom == "joined")
        answer.id = BoundedReader::id (data["id"]);
    answer.configured = data["configured"] == juce::var ("ok");
    answer.publishers = reader.publishers (data["publishers"]);
    // Janus may send the text "ok" here for our own departure; id() turns that into 0, so only
    // other feeds are listed.
    for (const auto* key : { "unpublished", "leaving" })
        if (const auto goneId = BoundedReader::id (data[key]); goneId != 0)
            answer.gone.push_back (goneId);

    answer.streams = reader.streams (data["streams"], "feed_description");
    // The first stream speaks for all, as joinAsSubscriber asks for a single feed. The emptiness
    // check must precede the access.
    if (const auto* streams = data["streams"].getArray(); streams != nullptr && ! streams->isEmpty())
        answer.feedDisplay = reader.text (streams->getReference (0)["feed_display"], mostNameBytes);
}

std::optional<Jsep> readJsep (const juce::var& jsep, BoundedReader& reader)
{
    Jsep read { reader.text (jsep["type"], mostTokenBytes), reader.text (jsep["sdp"], mostSdpBytes) };
    // An unusable description is left out while the rest of the answer stands; an oversized one
    // still refuses everything through the reader.
    if ((read.type != "offer" && read.type != "answer") || read.sdp.empty())
        return std::nullopt;
    return read;
}

std::optional<Candidate> readCandidate (const juce::var& candidate, BoundedReader& reader)
{
    if (! candidate.isObject())
        return std::nullopt;
    // The end marker carries no candidate, so the checks below would wrongly drop it.
    if (jsonBool (candidate["completed"]))
        return Candidate { 0, {}, true };
    Candidate read { jsonInt (candidate["sdpMLineIndex"]), reader.text (candidate["candidate"], mostCandidateBytes), false };
    // The index must name one of the media sections the program handles, from 0 to mostStreams -
    // 1.
    if (read.mlineIndex < 0 || read.mlineIndex >= (int) mostStreams || read.candidate.empty())
        return std::nullopt;
    return read;
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // The var built on return takes over the object through its reference count, so nothing
    // deletes it by hand.
    auto* made = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        made->setProperty (name, value);
    return made;
}

juce::var message (juce::var body, std::optional<Jsep> jsep = std::nullopt)
{
    auto request = object ({ { "janus", "message" }, { "body", std::move (body) } });
    // The description sits beside the body, not inside it. getDynamicObject gives the object the
    // request already holds, so the change shows in the request.
    if (jsep.has_value())
        request.getDynamicObject()->setProperty ("jsep", object ({ { "type", juce::String (jsep->type) },
                                                                   { "sdp", juce::String (jsep->sdp) } }));
    return request;
}

std::optional<juce::int64> roomNumber (const juce::String& query)
{
    for (const auto& parameter : juce::StringArray::fromTokens (query, "&", ""))
    {
        // The first usable parameter wins: "x=1&room=1234" gives 1234, while "room=0" and
        // "room=12a" are passed over. The startsWith test rejects names that merely end in "room".
        // Fifteen digits always fit in 64 bits.
        const auto value = parameter.fromFirstOccurrenceOf ("room=", false, false);
        if (parameter.startsWith ("room=") && value.isNotEmpty() && value.length() <= 15
            && value.containsOnly ("0123456789") && value.getLargeIntValue() > 0)
            return value.getLargeIntValue();
    }
    return std::nullopt;
}
} // namespace

//==============================================================================
std::optional<RoomAddress> parseRoomAddress (const juce::String& url)
{
    if (! url.startsWithIgnoreCase ("ws://") && ! url.startsWithIgnoreCase ("wss://"))
        return std::nullopt;
    const auto query = url.fromFirstOccurrenceOf ("?", false, false);
    const auto room = roomNumber (query);
    if (! room.has_value())
        return std::nullopt;
    // The query is cut off, so it isn't part of the address used to connect.
    return RoomAddress { url.upToFirstOccurrenceOf ("?", false, false), *room };
}

std::optional<Answer> parseAnswer (const juce::String& text)
{
    // Checked before parsing, so an oversized text costs no JSON work.
    if ((std::size_t) text.getNumBytesAsUTF8() > mostAnswerBytes)
        return std::nullopt;
    const auto json = readJson (text);
    if (! json.isObject() || ! json["janus"].isString())
        return std::nullopt;

    BoundedReader reader;
    Answer answer;
    answer.kind = kindOf (json["janus"]);
    answer.transaction = reader.text (json["transaction"], mostTokenBytes);
    answer.sender = BoundedReader::id (json["sender"]);
    // A success brings the id of the session or handle just created; "joined" events fill the same
    // field later with the participant's id.
    if (answer.kind == Kind::success)
        answer.id = BoundedReader::id (json["data"]["id"]);
    if (answer.kind == Kind::error)
        answer.errorCode = jsonInt (json["error"]["code"]);
    readPluginData (json["plugindata"]["data"], answer, reader);
    if (json["jsep"].isObject())
        answer.jsep = readJsep (json["jsep"], reader);
    if (answer.kind == Kind::trickle)
        answer.candidate = readCandidate (json["candidate"], reader);

    // Has to come after the last read, because reading carries on past a broken bound.
    if (! reader.ok)
        return std::nullopt;
    return answer;
}

//==============================================================================
juce::var createSession()   { return object ({ { "janus", "create" } }); }
// Janus drops a session that stays silent past its timeout, so this must be sent regularly while
// the call lasts.
juce::var keepalive()       { return object ({ { "janus", "keepalive" } }); }
juce::var destroySession()  { return object ({ { "janus", "destroy" } }); }

juce::var attachVideoRoom()
{
    return object ({ { "janus", "attach" }, { "plugin", "janus.plugin.videoroom" } });
}

juce::var joinAsPublisher (juce::int64 room, const std::string& display, const std::string& pin)
{
    return message (object ({ { "request", "join" }, { "ptype", "publisher" }, { "room", room },
                              { "display", juce::String (display) }, { "pin", juce::String (pin) } }));
}

// Each description is tied to a media section by its mid, so the mids must be those of the offer,
// as mediaIds lists them. Subscribers get the text back as "feed_description".
juce::var publish (const Jsep& offer, const std::vector<Stream>& descriptions)
{
    juce::Array<juce::var> named;
    for (const auto& stream : descriptions)
        named.add (object ({ { "mid", juce::String (stream.mid) }, { "description", juce::String (stream.description) } }));
    return message (object ({ { "request", "publish" }, { "descriptions", named } }), offer);
}

juce::var joinAsSubscriber (juce::int64 room, const std::string& pin, juce::int64 feed)
{
    juce::Array<juce::var> streams;
    // Only the feed is named, without a mid, which asks for all of its streams.
    streams.add (object ({ { "feed", feed } }));
    return message (object ({ { "request", "join" }, { "ptype", "subscriber" }, { "room", room },
                              { "pin", juce::String (pin) }, { "streams", streams } }));
}

// Completes a subscription: Janus makes the offer there, and this carries our answer back.
juce::var start (const Jsep& answer)
{
    return message (object ({ { "request", "start" } }), answer);
}

juce::var trickle (const Candidate& candidate)
{
    // For the end marker, the index and text are ignored.
    const auto described = candidate.completed
        ? object ({ { "completed", true } })
        : object ({ { "sdpMLineIndex", candidate.mlineIndex }, { "candidate", juce::String (candidate.candidate) } });
    return object ({ { "janus", "trickle" }, { "candidate", described } });
}

std::vector<std::string> mediaIds (const std::string& sdp)
{
    std::vector<std::string> mids;
    for (const auto& line : juce::StringArray::fromLines (juce::String (sdp)))
    {
        // Each media section adds an entry, empty until its mid turns up, so positions match
        // sdpMLineIndex: sections with mid "a" and with none give {"a", ""}. A mid line before the
        // first section is ignored.
        if (line.startsWith ("m="))
            mids.emplace_back();
        else if (line.startsWith ("a=mid:") && ! mids.empty())
            mids.back() = line.substring (6).trim().toStdString();
    }
    return mids;
}

} // namespace ln::janus
