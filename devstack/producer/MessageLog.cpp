/*
 * Writes messages as JSON lines and builds the objects they are made of. add puts the time and the
 * tag first and then merges in the caller's fields; a log created without a file drops what it is
 * given.
 */
#include "devstack/producer/MessageLog.h"

#include "relay/BinaryMessages.h"

#include <stdexcept>

namespace devstack
{

juce::var makeObject (Fields fields)
{
    auto* made = new juce::DynamicObject();
    // The var holds a counted reference, which owns the new object from here on.
    const juce::var result (made);
    for (const auto& [key, value] : fields)
        made->setProperty (key, value);
    return result;
}

MessageLog::MessageLog (const juce::File& file)
{
    if (file == juce::File())
        return;
    // FileOutputStream appends to an existing file, so the earlier log is removed first.
    file.deleteFile();
    out = std::make_unique<juce::FileOutputStream> (file);
    if (out->failedToOpen())
        throw std::runtime_error ("cannot write the log " + file.getFullPathName().toStdString());
}

void MessageLog::add (const juce::String& tag, const juce::var& fields)
{
    if (out == nullptr)
        return;
    auto line = makeObject ({ { "t_ms", juce::roundToInt (elapsedMs()) },
                              { "tag", tag } });
    // Fields that are not an object add nothing, and one named like an entry above replaces it.
    if (auto* more = fields.getDynamicObject())
        for (const auto& property : more->getProperties())
            line.getDynamicObject()->setProperty (property.name, property.value);
    *out << juce::JSON::toString (line, true) << "\n";
    out->flush();
}

juce::String tagText (const void* data, size_t size)
{
    const auto tag = ln::readTag (data, size);
    juce::String letters;
    // Highest byte first. The bytes 52 53 00 01 fail at the third, and the whole tag is given as
    // "52530001".
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const auto c = (char) ((tag >> shift) & 0xff);
        if (! juce::CharacterFunctions::isLetterOrDigit (c))
            return juce::String::toHexString (data, (int) std::min<size_t> (size, 4), 0);
        letters += c;
    }
    return letters;
}

} // namespace devstack
