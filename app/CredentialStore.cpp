#include "app/CredentialStore.h"

#include <libsecret/secret.h>

#include <optional>

namespace ln
{

namespace
{
// Long enough for the bus to start the service on demand, short enough that a stuck
// service (or a prompt nobody can answer) only delays the first use of the token.
constexpr guint serviceTimeoutMs = 5000;

const SecretSchema& tokenSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s {};
        s.name = "app.lumenook.Artist";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = { "name", SECRET_SCHEMA_ATTRIBUTE_STRING };
        return s;
    }();
    return schema;
}

constexpr const char* tokenName = "accountToken";
constexpr const char* tokenLabel = "Lumenook Artist account";

// GDBus would try to autolaunch a session bus (dbus-launch) when none is known; that can
// spawn stray daemons or stall, so without a known bus the service counts as absent.
bool sessionBusKnown()
{
    if (auto* address = g_getenv ("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != 0)
        return true;

    auto* runtimeDir = g_getenv ("XDG_RUNTIME_DIR");
    return runtimeDir != nullptr && *runtimeDir != 0 && juce::File (runtimeDir).getChildFile ("bus").exists();
}

// Runs one asynchronous libsecret call on a private main context, as libsecret's own
// blocking calls do, but cancels it once the bound has passed. Returns the finished result.
template <typename Start>
GAsyncResult* runBounded (Start&& start)
{
    auto* context = g_main_context_new();
    g_main_context_push_thread_default (context);

    auto* cancellable = g_cancellable_new();
    GAsyncResult* result = nullptr;

    auto* timeout = g_timeout_source_new (serviceTimeoutMs);
    g_source_set_callback (
        timeout, [] (gpointer c) { g_cancellable_cancel (G_CANCELLABLE (c)); return G_SOURCE_REMOVE; },
        cancellable, nullptr);
    g_source_attach (timeout, context);

    start (cancellable,
           [] (GObject*, GAsyncResult* finished, gpointer out) {
               *static_cast<GAsyncResult**> (out) = G_ASYNC_RESULT (g_object_ref (finished));
           },
           &result);

    while (result == nullptr)
        g_main_context_iteration (context, TRUE);

    g_source_destroy (timeout);
    g_source_unref (timeout);
    g_object_unref (cancellable);
    g_main_context_pop_thread_default (context);
    g_main_context_unref (context);
    return result;
}

// Every finish function reports failure through a GError; the message is dropped on
// purpose, so nothing about the token can reach a log.
bool succeeded (GError* error)
{
    if (error == nullptr)
        return true;

    g_error_free (error);
    return false;
}

std::optional<juce::String> lookUp()
{
    auto* result = runBounded ([] (GCancellable* c, GAsyncReadyCallback done, gpointer out) {
        secret_password_lookup (&tokenSchema(), c, done, out, "name", tokenName, nullptr);
    });

    GError* error = nullptr;
    auto* password = secret_password_lookup_finish (result, &error);
    g_object_unref (result);

    if (! succeeded (error))
        return std::nullopt;

    juce::String token = juce::String::fromUTF8 (password);
    secret_password_free (password);
    return token;
}

bool keep (const juce::String& token)
{
    auto* result = runBounded ([&token] (GCancellable* c, GAsyncReadyCallback done, gpointer out) {
        secret_password_store (&tokenSchema(), SECRET_COLLECTION_DEFAULT, tokenLabel, token.toRawUTF8(), c, done, out,
                               "name", tokenName, nullptr);
    });

    GError* error = nullptr;
    secret_password_store_finish (result, &error);
    g_object_unref (result);
    return succeeded (error);
}

bool forget()
{
    auto* result = runBounded ([] (GCancellable* c, GAsyncReadyCallback done, gpointer out) {
        secret_password_clear (&tokenSchema(), c, done, out, "name", tokenName, nullptr);
    });

    GError* error = nullptr;
    secret_password_clear_finish (result, &error);
    g_object_unref (result);
    return succeeded (error);
}
} // namespace

juce::String CredentialStore::read()
{
    if (! loaded)
    {
        loaded = true;
        serviceAnswers = sessionBusKnown();

        if (serviceAnswers)
        {
            auto found = lookUp();
            serviceAnswers = found.has_value();
            token = found.value_or (juce::String());
        }
    }

    return token;
}

void CredentialStore::store (const juce::String& newToken)
{
    read(); // learns whether the service answers before anything is written to it
    token = newToken;

    if (serviceAnswers)
        serviceAnswers = keep (newToken);
}

void CredentialStore::remove()
{
    read();
    token.clear();

    if (serviceAnswers)
        serviceAnswers = forget();
}

} // namespace ln
