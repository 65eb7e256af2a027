namespace rtm_detail { int placeholder = 0; }
