/*
 * Constant data that turns a failed reply into the code, message and style to record. There is one
 * table per command or stage of a transfer, and single rows for the cases without a usable reply.
 * Each table names the replies it tells apart, splits some of them by detail number, and ends with
 * a kAnyReply row, so whatever arrives has a failure to record. A reply that means success
 * therefore has to be recognized before a table is consulted.
 */
#pragma once

#include <cstdint>
#include <span>

// Reply-code tables of the printer's dialect: each row maps a reply code,
// and where the code carries one the detail number, to a recorded failure.

namespace ftp_tables {

// The special column values are negative, so they cannot be mistaken for a reply code or for a
// detail number named in a row.
inline constexpr int kAnyReply = -1;       // reply column: any other reply
inline constexpr int kAnyDetail = -1;      // detail column: not looked at
// Applies next to rows that name details of the same reply: in kRetrRows, 550 with detail 2
// records 944, while 550 with detail 7 records 903.
inline constexpr int kOtherDetail = -2;    // detail column: a detail no row names
// Kept apart from kOtherDetail so that the recorded code shows which case it was: in kRetrRows a
// 550 without a readable detail gives 893, not 903.
inline constexpr int kUnreadable = -3;     // detail column: ParseDetail failed
// Found only in kListOpenRows and kListFinalRows; the other tables hold message numbers of their
// own.
inline constexpr uint32_t kMsgListing = 1; // message column: the listing's own message

// Style column: the default of a row. kClosed421 is the only row that sets another one, kStop.
inline constexpr uint32_t kInfo = 0x40;
inline constexpr uint32_t kStop = 0x10;

// Replies and recorded codes are separate numberings that overlap: 830 is a reply in kPassRows but
// a recorded code in kNoopNoReply. Swapping the first and third columns would still compile.
struct ReplyRow {
    int reply;
    int detail;
    // FtpClient.h uses 635 to 639 for the client's own errors, so rows here must stay clear of
    // them.
    uint32_t code;
    uint32_t message;
    uint32_t style = kInfo;
};

// A failure recorded without a reply row to look up: no reply came, there
// was no connection to send on, or the reply could not be read.
struct NoReplyRow {
    // FtpClient.h forward-declares this struct, so its name and namespace have to match there.
    uint32_t code;
    uint32_t message;
};

// --- the control connection -----------------------------------------------
inline constexpr NoReplyRow kNoGreeting{611, 2151};
// Has the same message as kNoGreeting; only the code, 612 against 611, tells the two apart.
inline constexpr NoReplyRow kReconnectWithoutHost{612, 2151};
inline constexpr NoReplyRow kNotConnected{631, 2160};
inline constexpr NoReplyRow kEmptyReply{625, 2160};

// Shared by all the reply tables, so a 421 is recorded the same way whichever command met it. It
// has to stay above the kAnyReply row, which also covers 421.
inline constexpr ReplyRow kClosed421{421, kAnyDetail, 604, 2162, kStop};

// --- login and session commands -------------------------------------------
inline constexpr ReplyRow kUserRows[] = {
    kClosed421,
    {500, kAnyDetail, 928, 2006},
    {502, kAnyDetail, 864, 2006},
    {700, kAnyDetail, 736, 2156},
    {851, kAnyDetail, 628, 2155},
    {853, kAnyDetail, 610, 2170},
    {kAnyReply, kAnyDetail, 668, 2165},
};

// Replies 530 and 830 both carry a detail. Their kOtherDetail rows share 902 and their kUnreadable
// rows share 892, so those codes do not show which reply came. For 830, details 0 and 1 share code
// 609 and differ only in the message.
inline constexpr ReplyRow kPassRows[] = {
    kClosed421,
    {500, kAnyDetail, 674, 2153},
    {502, kAnyDetail, 865, 2006},
    {503, kAnyDetail, 820, 2006},
    {530, 1, 937, 2153},
    {530, 2, 938, 2153},
    {530, 3, 940, 2166},
    {530, 4, 939, 2153},
    {530, 5, 941, 2006},
    {530, kOtherDetail, 902, 2165},
    {530, kUnreadable, 892, 2165},
    {703, kAnyDetail, 737, 2156},
    {803, kAnyDetail, 626, 2171},
    {830, 0, 609, 2172},
    {830, 1, 609, 2157},
    {830, kOtherDetail, 902, 2165},
    {830, kUnreadable, 892, 2165},
    {850, kAnyDetail, 627, 2154},
    {851, kAnyDetail, 628, 2155},
    {855, kAnyDetail, 801, 2167},
    {kAnyReply, kAnyDetail, 669, 2165},
};

inline constexpr NoReplyRow kQuitNoReply{847, 2160};
inline constexpr ReplyRow kQuitRows[] = {
    kClosed421,
    {502, kAnyDetail, 866, 2006},
    {kAnyReply, kAnyDetail, 670, 2165},
};

inline constexpr NoReplyRow kNoopNoReply{830, 2160};
inline constexpr ReplyRow kNoopRows[] = {
    kClosed421,
    {530, kAnyDetail, 881, 2006},
    {703, kAnyDetail, 732, 2156},
    {kAnyReply, kAnyDetail, 826, 2165},
};

inline constexpr NoReplyRow kSysNameNoReply{845, 2160};
// Here a reply did arrive but its text could not be used, unlike kSysNameNoReply, so it has its
// own code and message.
inline constexpr NoReplyRow kSysNameUnreadable{633, 2158};
// 500 and 501 are recorded alike, as 632.
inline constexpr ReplyRow kSysNameRows[] = {
    kClosed421,
    {500, kAnyDetail, 632, 2006},
    {501, kAnyDetail, 632, 2006},
    {502, kAnyDetail, 863, 2006},
    {530, kAnyDetail, 882, 2006},
    {703, kAnyDetail, 735, 2156},
    {kAnyReply, kAnyDetail, 667, 2165},
};

// --- data transfers ---------------------------------------------------------
inline constexpr NoReplyRow kTypeNoReply{842, 2160};
inline constexpr ReplyRow kTypeRows[] = {
    kClosed421,
    {500, kAnyDetail, 927, 2006},
    {502, kAnyDetail, 860, 2006},
    {703, kAnyDetail, 731, 2156},
    {852, kAnyDetail, 759, 2166},
    {853, kAnyDetail, 610, 2170},
    {855, kAnyDetail, 810, 2167},
    {kAnyReply, kAnyDetail, 664, 2165},
};

inline constexpr NoReplyRow kPasvNoReply{846, 2160};
// 853 gives 610 with message 2170, the same as in the USER, TYPE and final LIST tables.
inline constexpr ReplyRow kPasvRows[] = {
    kClosed421,
    {425, kAnyDetail, 629, 2160},
    {502, kAnyDetail, 867, 2006},
    {703, kAnyDetail, 738, 2156},
    {853, kAnyDetail, 610, 2170},
    {kAnyReply, kAnyDetail, 671, 2165},
};

// Covers the reply that should open the transfer, so even 250 is a failure at this point. Code 823
// stands for three cases, told apart by message: 250 gives 2160, 426 gives 2203, and 550 with
// detail 0 gives 2006.
inline constexpr ReplyRow kRetrRows[] = {
    {250, kAnyDetail, 823, 2160},
    kClosed421,
    {425, kAnyDetail, 911, 2203},
    {426, kAnyDetail, 823, 2203},
    {451, kAnyDetail, 943, 2203},
    {500, kAnyDetail, 925, 2006},
    {502, kAnyDetail, 858, 2006},
    {530, kAnyDetail, 878, 2006},
    {550, 0, 823, 2006},
    {550, 2, 944, 2201},
    {550, kOtherDetail, 903, 2165},
    {550, kUnreadable, 893, 2165},
    {703, kAnyDetail, 729, 2156},
    {852, kAnyDetail, 755, 2166},
    {855, kAnyDetail, 806, 2167},
    {kAnyReply, kAnyDetail, 660, 2165},
};

// The upload counterpart of kRetrRows, with 452 as an additional reply and detail 4 in place of 2
// under 550.
inline constexpr ReplyRow kStorRows[] = {
    {250, kAnyDetail, 824, 2160},
    kClosed421,
    {425, kAnyDetail, 912, 2204},
    {426, kAnyDetail, 824, 2204},
    {451, kAnyDetail, 945, 2204},
    {452, kAnyDetail, 672, 2356},
    {500, kAnyDetail, 926, 2006},
    {502, kAnyDetail, 859, 2006},
    {530, kAnyDetail, 879, 2006},
    {550, 0, 824, 2006},
    {550, 4, 946, 2006},
    {550, kOtherDetail, 904, 2165},
    {550, kUnreadable, 894, 2165},
    {703, kAnyDetail, 730, 2156},
    {852, kAnyDetail, 756, 2166},
    {855, kAnyDetail, 807, 2167},
    {kAnyReply, kAnyDetail, 661, 2165},
};
inline constexpr NoReplyRow kRetrNoReply{840, 2160};
inline constexpr NoReplyRow kStorNoReply{841, 2160};

// No final reply after the data connection closed, either direction.
inline constexpr NoReplyRow kCloseNoReply{828, 2160};
// Differs from kRetrRows in two places: 125 takes the place of 250, and the last row records 662,
// not 660. The other rows are equal, so a change to one of them belongs in both tables.
inline constexpr ReplyRow kCloseDownloadRows[] = {
    {125, kAnyDetail, 823, 2203},
    {426, kAnyDetail, 823, 2203},
    kClosed421,
    {425, kAnyDetail, 911, 2203},
    {451, kAnyDetail, 943, 2203},
    {500, kAnyDetail, 925, 2006},
    {502, kAnyDetail, 858, 2006},
    {530, kAnyDetail, 878, 2006},
    {550, 0, 823, 2006},
    {550, 2, 944, 2201},
    {550, kOtherDetail, 903, 2165},
    {550, kUnreadable, 893, 2165},
    {703, kAnyDetail, 729, 2156},
    {852, kAnyDetail, 755, 2166},
    {855, kAnyDetail, 806, 2167},
    {kAnyReply, kAnyDetail, 662, 2165},
};

// Stands to kStorRows as kCloseDownloadRows does to kRetrRows: 125 replaces 250, and the last row
// records 663, not 661.
inline constexpr ReplyRow kCloseUploadRows[] = {
    {125, kAnyDetail, 824, 2204},
    {426, kAnyDetail, 824, 2204},
    kClosed421,
    {425, kAnyDetail, 912, 2204},
    {451, kAnyDetail, 945, 2204},
    {452, kAnyDetail, 672, 2356},
    {500, kAnyDetail, 926, 2006},
    {502, kAnyDetail, 859, 2006},
    {530, kAnyDetail, 879, 2006},
    {550, 0, 824, 2006},
    {550, 4, 946, 2006},
    {550, kOtherDetail, 904, 2165},
    {550, kUnreadable, 894, 2165},
    {703, kAnyDetail, 730, 2156},
    {852, kAnyDetail, 756, 2166},
    {855, kAnyDetail, 807, 2167},
    {kAnyReply, kAnyDetail, 663, 2165},
};

// --- listing ----------------------------------------------------------------
inline constexpr NoReplyRow kListNoReply{831, 2160};
// A LIST waits for two replies, one before the data and one after; 831 marks the first as absent
// and 827 the second.
inline constexpr NoReplyRow kListFinalNoReply{827, 2160};
// 250 is a failure here because it comes before any data, although it is the success reply at the
// end of a listing.
inline constexpr ReplyRow kListOpenRows[] = {
    {250, kAnyDetail, 613, kMsgListing}, kClosed421,
    {425, kAnyDetail, 910, kMsgListing}, {426, kAnyDetail, 934, kMsgListing},
    {450, kAnyDetail, 936, kMsgListing}, {451, kAnyDetail, 935, kMsgListing},
    {502, kAnyDetail, 850, 2006},        {530, kAnyDetail, 870, 2006},
    {703, kAnyDetail, 721, 2156},        {852, kAnyDetail, 758, 2166},
    {855, kAnyDetail, 809, 2167},        {kAnyReply, kAnyDetail, 650, 2165},
};

// 426, 450 and 451 all become 613 at this stage, where kListOpenRows gives each its own code. 852
// and 855 have no row here and end up as 651.
inline constexpr ReplyRow kListFinalRows[] = {
    {125, kAnyDetail, 613, kMsgListing},
    {426, kAnyDetail, 613, kMsgListing},
    {450, kAnyDetail, 613, kMsgListing},
    {451, kAnyDetail, 613, kMsgListing},
    kClosed421,
    {425, kAnyDetail, 910, kMsgListing},
    {502, kAnyDetail, 850, 2006},
    {530, kAnyDetail, 870, 2006},
    {703, kAnyDetail, 721, 2156},
    {853, kAnyDetail, 610, 2170},
    {kAnyReply, kAnyDetail, 651, 2165},
};

// --- box and file commands ----------------------------------------------------
inline constexpr ReplyRow kMkboxRows[] = {
    {500, kAnyDetail, 920, 2006},
    {501, kAnyDetail, 933, 2052},
    {502, kAnyDetail, 851, 2006},
    {530, kAnyDetail, 871, 2006},
    {550, 0, 905, 2165},
    {550, 4, 930, 2006},
    {550, 5, 931, 2401},
    {550, 6, 932, 2401},
    {550, kOtherDetail, 905, 2165},
    {550, kUnreadable, 895, 2165},
    {703, kAnyDetail, 722, 2156},
    {845, kAnyDetail, 673, 2402},
    kClosed421,
    {kAnyReply, kAnyDetail, 653, 2165},
};
inline constexpr NoReplyRow kMkboxNoReply{832, 2160};

// 501 shares message 2052 with kMkboxRows but has its own code, 947 against 933, so the failed
// command can still be told.
inline constexpr ReplyRow kCwdRows[] = {
    {500, kAnyDetail, 921, 2006},
    {501, kAnyDetail, 947, 2052},
    {502, kAnyDetail, 852, 2006},
    {530, kAnyDetail, 872, 2006},
    {550, 0, 948, 2166},
    {550, 4, 949, 2006},
    {550, kOtherDetail, 906, 2165},
    {550, kUnreadable, 896, 2165},
    {703, kAnyDetail, 723, 2156},
    kClosed421,
    {kAnyReply, kAnyDetail, 654, 2165},
};
inline constexpr NoReplyRow kCwdNoReply{834, 2160};

// Has no rows for 500 and 501, so both are recorded as 655 by the last row.
inline constexpr ReplyRow kCdupRows[] = {
    {502, kAnyDetail, 853, 2006},
    {530, kAnyDetail, 873, 2006},
    {550, 0, 951, 2006},
    {550, 4, 950, 2006},
    {550, kOtherDetail, 907, 2165},
    {550, kUnreadable, 897, 2165},
    {703, kAnyDetail, 724, 2156},
    kClosed421,
    {kAnyReply, kAnyDetail, 655, 2165},
};
inline constexpr NoReplyRow kCdupNoReply{835, 2160};

// Details 1 and 3 record the same 908 as kOtherDetail; only 0 and 2 have a failure of their own.
inline constexpr ReplyRow kDeleRows[] = {
    {450, kAnyDetail, 620, 2168},
    {500, kAnyDetail, 922, 2006},
    {501, kAnyDetail, 942, 2006},
    {502, kAnyDetail, 855, 2006},
    {530, kAnyDetail, 875, 2006},
    {550, 0, 952, 2006},
    {550, 1, 908, 2165},
    {550, 2, 953, 2003},
    {550, 3, 908, 2165},
    {550, kOtherDetail, 908, 2165},
    {550, kUnreadable, 898, 2165},
    {703, kAnyDetail, 726, 2156},
    {852, kAnyDetail, 752, 2166},
    {855, kAnyDetail, 803, 2167},
    kClosed421,
    {kAnyReply, kAnyDetail, 657, 2165},
};
inline constexpr NoReplyRow kDeleNoReply{837, 2160};

// First half of a rename. Detail 3 shares code 621 with detail 0 but has another message, 2169
// against 2006.
inline constexpr ReplyRow kRnfrRows[] = {
    {500, kAnyDetail, 923, 2006},
    {502, kAnyDetail, 856, 2006},
    {530, kAnyDetail, 876, 2006},
    {550, 0, 621, 2006},
    {550, 1, 954, 2301},
    {550, 2, 955, 2201},
    {550, 3, 621, 2169},
    {550, kOtherDetail, 900, 2165},
    {550, kUnreadable, 890, 2165},
    {703, kAnyDetail, 727, 2156},
    {852, kAnyDetail, 753, 2166},
    kClosed421,
    {kAnyReply, kAnyDetail, 658, 2165},
};
inline constexpr NoReplyRow kRnfrNoReply{838, 2160};

// Second half of a rename. Details 1 and 2 record 954 and 955 exactly as in kRnfrRows, so those
// codes do not show which half failed; the other 550 rows do, such as 622 against 621.
inline constexpr ReplyRow kRntoRows[] = {
    {500, kAnyDetail, 924, 2006},
    {501, kAnyDetail, 942, 2006},
    {502, kAnyDetail, 857, 2006},
    {503, kAnyDetail, 821, 2006},
    {530, kAnyDetail, 877, 2006},
    {550, 0, 622, 2006},
    {550, 1, 954, 2301},
    {550, 2, 955, 2201},
    {550, 3, 622, 2169},
    {550, kOtherDetail, 901, 2165},
    {550, kUnreadable, 891, 2165},
    {703, kAnyDetail, 728, 2156},
    {852, kAnyDetail, 754, 2166},
    {855, kAnyDetail, 805, 2167},
    kClosed421,
    {kAnyReply, kAnyDetail, 659, 2165},
};
// 839 here against 838 in kRnfrNoReply shows which of the two rename commands went unanswered.
inline constexpr NoReplyRow kRntoNoReply{839, 2160};

} // namespace ftp_tables
