#pragma once

class JOutputStream;
class JDictionary;

// Root of the host's classes. Modules override className, clone and the content operations;
// the host knows a class by the prototype that Register hands to the registry.
class JObject {
  public:
    JObject() = default;
    JObject(const JObject&) = default;
    JObject& operator=(const JObject&) = default;

    // Saved state: the object writes its keyed values to the stream and reads them back from the
    // record. Overrides call the base first.
    virtual void writeContent(JOutputStream& out);
    virtual void readContent(JDictionary& in);

    // Inline, so that host values made and dropped in a module (texts, blocks) need no call into
    // the host library to go away.
    virtual ~JObject() = default;
    virtual const char* className() const;
    // A new copy owned by the caller (delete it), or null when none can be made.
    virtual JObject* clone() const;
    // Hands a copy of this object to the host's registry as the prototype of its class and returns
    // the registered class name (owned by the registry), or null when no copy could be made.
    virtual char* Register();
    virtual int hashCode() const;

    // Keyed persistence. putObject saves strings (JString) as text; other objects are saved with
    // their class name and their own content.
    static void putObject(JOutputStream& out, const char* key, const JObject& value);
    static void putInteger(JOutputStream& out, const char* key, int value);
    static void putDouble(JOutputStream& out, const char* key, double value);
    // The object stored under key, or null when the key is absent or holds no object. The record
    // keeps the returned object: it stays valid while the record lives and must not be deleted.
    static JObject* getObject(JDictionary& in, const char* key);
    // The value stored under key, or value when the key is absent or holds no number that fits.
    static int getInteger(JDictionary& in, const char* key, int value = 0);
    static double getDouble(JDictionary& in, const char* key, double value = 0.0);
};
