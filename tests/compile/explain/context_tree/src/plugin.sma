#include <amxmodx>
#include <colorchat>
#include "fun.inc"
#include <dhudmessage>

public plugin_init()
{
	new money = cs_get_user_money(1)
	cs_set_user_money(1, money);
	cs_set_user_monney(1, 0);
    show_motd(1);
	client_print(0, "x", print_chat);
	give_bonus(1);
	return PLUGIN_CONTINUE;
}

stock give_bonus(id, amount)
{
	return id + amount;
}

stock check(id)
{
	if (id)
		give_bonus(id, 1)
	return 0;
}
