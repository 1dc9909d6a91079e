/*
 * Provides WebKitGTK and JavaScriptCore to the engine without linking them at build time.
 * MORVANE_DELAY_LOADED_LIBRARY expands the function list below into stubs that carry the
 * libraries' own names, plus a DelayLoaded() object. LoadWebKitLibrary asks that object to open
 * the shared library. Because the stubs are declared by webkit2/webkit2.h, the engine calls them
 * as if the library were linked, and opening it can wait until LoadWebKitLibrary runs. One
 * constructor, webkit_website_data_manager_new, is written by hand because its options are
 * variadic.
 */
#include "platform/skin/WebKitLibrary.h"

#include <webkit2/webkit2.h>

#include <cstdarg>

#include "platform/os/process/DelayLoadLibrary.h"

// Every WebKitGTK and JavaScriptCore function the engine calls: its result, name, parameters
// and the arguments passed on. The headers declare each one, so a stub that differs from the
// library's own declaration does not compile.
#define MORVANE_WEBKIT_FUNCTIONS(F)                                                                \
  F(gboolean, jsc_value_is_array, (JSCValue * v), (v))                                             \
  F(gboolean, jsc_value_is_boolean, (JSCValue * v), (v))                                           \
  F(gboolean, jsc_value_is_null, (JSCValue * v), (v))                                              \
  F(gboolean, jsc_value_is_number, (JSCValue * v), (v))                                            \
  F(gboolean, jsc_value_is_object, (JSCValue * v), (v))                                            \
  F(gboolean, jsc_value_is_string, (JSCValue * v), (v))                                            \
  F(gboolean, jsc_value_is_undefined, (JSCValue * v), (v))                                         \
  F(JSCValue*, jsc_value_object_get_property, (JSCValue * v, const char* name), (v, name))         \
  F(JSCValue*, jsc_value_object_get_property_at_index, (JSCValue * v, guint i), (v, i))            \
  F(gboolean, jsc_value_object_has_property, (JSCValue * v, const char* name), (v, name))          \
  F(gboolean, jsc_value_to_boolean, (JSCValue * v), (v))                                           \
  F(double, jsc_value_to_double, (JSCValue * v), (v))                                              \
  F(gint32, jsc_value_to_int32, (JSCValue * v), (v))                                               \
  F(char*, jsc_value_to_string, (JSCValue * v), (v))                                               \
  F(GBytes*, jsc_value_to_string_as_bytes, (JSCValue * v), (v))                                    \
  F(void, webkit_cookie_manager_set_persistent_storage,                                            \
    (WebKitCookieManager * m, const gchar* file, WebKitCookiePersistentStorage storage),           \
    (m, file, storage))                                                                            \
  F(JSCValue*, webkit_javascript_result_get_js_value, (WebKitJavascriptResult * r), (r))           \
  F(WebKitURIRequest*, webkit_navigation_action_get_request, (WebKitNavigationAction * a), (a))    \
  F(GQuark, webkit_network_error_quark, (void), ())                                                \
  F(void, webkit_settings_set_enable_developer_extras, (WebKitSettings * s, gboolean on), (s, on)) \
  F(const gchar*, webkit_uri_request_get_uri, (WebKitURIRequest * r), (r))                         \
  F(guint, webkit_uri_response_get_status_code, (WebKitURIResponse * r), (r))                      \
  F(void, webkit_user_content_manager_add_script,                                                  \
    (WebKitUserContentManager * m, WebKitUserScript * s), (m, s))                                  \
  F(void, webkit_user_content_manager_add_style_sheet,                                             \
    (WebKitUserContentManager * m, WebKitUserStyleSheet * s), (m, s))                              \
  F(WebKitUserContentManager*, webkit_user_content_manager_new, (void), ())                        \
  F(gboolean, webkit_user_content_manager_register_script_message_handler,                         \
    (WebKitUserContentManager * m, const gchar* name), (m, name))                                  \
  F(gboolean, webkit_user_content_manager_register_script_message_handler_in_world,                \
    (WebKitUserContentManager * m, const gchar* name, const gchar* world), (m, name, world))       \
  F(void, webkit_user_content_manager_remove_all_scripts, (WebKitUserContentManager * m), (m))     \
  F(WebKitUserScript*, webkit_user_script_new,                                                     \
    (const gchar* source, WebKitUserContentInjectedFrames frames,                                  \
     WebKitUserScriptInjectionTime time, const gchar* const* allow, const gchar* const* block),    \
    (source, frames, time, allow, block))                                                          \
  F(WebKitUserScript*, webkit_user_script_new_for_world,                                           \
    (const gchar* source, WebKitUserContentInjectedFrames frames,                                  \
     WebKitUserScriptInjectionTime time, const gchar* world, const gchar* const* allow,            \
     const gchar* const* block),                                                                   \
    (source, frames, time, world, allow, block))                                                   \
  F(void, webkit_user_script_unref, (WebKitUserScript * s), (s))                                   \
  F(WebKitUserStyleSheet*, webkit_user_style_sheet_new,                                            \
    (const gchar* source, WebKitUserContentInjectedFrames frames, WebKitUserStyleLevel level,      \
     const gchar* const* allow, const gchar* const* block),                                        \
    (source, frames, level, allow, block))                                                         \
  F(void, webkit_user_style_sheet_unref, (WebKitUserStyleSheet * s), (s))                          \
  F(WebKitWebContext*, webkit_web_context_new_with_website_data_manager,                           \
    (WebKitWebsiteDataManager * m), (m))                                                           \
  F(WebKitURIResponse*, webkit_web_resource_get_response, (WebKitWebResource * r), (r))            \
  F(void, webkit_web_view_call_async_javascript_function,                                          \
    (WebKitWebView * view, const char* body, gssize length, GVariant* arguments,                   \
     const char* world, const char* source, GCancellable* cancellable,                             \
     GAsyncReadyCallback callback, gpointer data),                                                 \
    (view, body, length, arguments, world, source, cancellable, callback, data))                   \
  F(JSCValue*, webkit_web_view_call_async_javascript_function_finish,                              \
    (WebKitWebView * view, GAsyncResult * result, GError * *error), (view, result, error))         \
  F(WebKitWebResource*, webkit_web_view_get_main_resource, (WebKitWebView * view), (view))         \
  F(WebKitSettings*, webkit_web_view_get_settings, (WebKitWebView * view), (view))                 \
  F(GType, webkit_web_view_get_type, (void), ())                                                   \
  F(const gchar*, webkit_web_view_get_uri, (WebKitWebView * view), (view))                         \
  F(void, webkit_web_view_load_uri, (WebKitWebView * view, const gchar* uri), (view, uri))         \
  F(WebKitCookieManager*, webkit_website_data_manager_get_cookie_manager,                          \
    (WebKitWebsiteDataManager * m), (m))                                                           \
  F(GType, webkit_website_data_manager_get_type, (void), ())

// Expands the list into the stubs and into the DelayLoaded() object that LoadWebKitLibrary uses.
// webkit_website_data_manager_new stays out of the list because a parameter list ending in "..."
// cannot be forwarded through the fixed argument lists that each entry spells out.
MORVANE_DELAY_LOADED_LIBRARY("libwebkit2gtk-4.1.so.0", MORVANE_WEBKIT_FUNCTIONS)

// The one variadic function: the library makes the object from its construction properties,
// and so does this.
WebKitWebsiteDataManager* webkit_website_data_manager_new(const gchar* first_option_name, ...) {
  // The options after first_option_name are property name and value pairs closed by a null name,
  // as in g_object_new. For example, ("base-data-directory", dir, NULL) gives one pair, and a null
  // first_option_name gives a manager with only default properties.
  va_list options;
  va_start(options, first_option_name);
  // The type comes from the get_type stub in the list, so this function, like the listed stubs,
  // relies on the library being loaded. g_object_new_valist is GObject's own function, called
  // directly rather than through a stub, and it sets each named construction property from the
  // list.
  GObject* manager =
      g_object_new_valist(webkit_website_data_manager_get_type(), first_option_name, options);
  // Every va_start needs a matching va_end before the function returns; this call ends the
  // traversal of the option list.
  va_end(options);
  // The object is already of the data manager's type, so only the pointer type changes. The caller
  // owns the one reference that g_object_new_valist returns and releases it with g_object_unref.
  return reinterpret_cast<WebKitWebsiteDataManager*>(manager);
}

namespace platform::skin {

// Forwards to the DelayLoaded() object made by the macro. That object decides whether a failed
// load stays failed for later calls.
bool LoadWebKitLibrary(std::string* error) { return DelayLoaded().Load(error); }

}  // namespace platform::skin
