namespace coil_detail { int placeholder = 0; }
