#include <amxmodx>

public plugin_init()
{
    register_plugin("Hello", "1.0", "Brassmill");
}
