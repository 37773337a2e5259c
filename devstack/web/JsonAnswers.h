/*
 * Builds JSON responses from short property lists and parses request bodies, so that handlers need
 * not deal with JUCE's object types.
 */
#pragma once

#include "devstack/web/Http.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

// The service's JSON answers and request bodies, shared by its routes.
namespace devstack::web::answers
{

using Properties = std::initializer_list<std::pair<const char*, juce::var>>;

inline juce::var object (Properties properties)
{
    auto* made = new juce::DynamicObject();
    // The var takes a counted reference to the new object and so owns it; the raw pointer stays
    // usable while result lives.
    const juce::var result (made);
    for (const auto& [key, value] : properties)
        made->setProperty (key, value);
    return result;
}

inline Response json (int status, Properties properties)
{
    return { status, "application/json", juce::JSON::toString (object (properties), true, 15).toStdString() };
}

inline Response error (int status, const char* reason) { return json (status, { { "error", reason } }); }

inline Response ok() { return json (200, {}); }

inline juce::var bodyJson (const Request& request)
{
    // Text that is not JSON gives a void var, whose properties read as empty strings or zero.
    return juce::JSON::parse (juce::String::fromUTF8 (request.body.data(), (int) request.body.size()));
}

} // namespace devstack::web::answers
