// FieldType names: the "ft" spelling of each field type, as logs and error texts print it.
#include "platform/core/FieldType.h"

namespace platform {

// Maps each field type to a string literal, so the returned view stays valid for the whole run and
// the caller owns nothing. The switch has no default, which lets compilers that check enum
// switches point out an enumerator added without a name.
std::string_view FieldTypeName(FieldType t) {
    switch (t) {
        case FieldType::Unknown: return "ftUnknown";
        case FieldType::String: return "ftString";
        case FieldType::WideString: return "ftWideString";
        // The spelling is not always "ft" plus the enumerator: ShortInt, SmallInt and LargeInt
        // print with a lower-case "int", so names cannot be built by prefixing.
        case FieldType::ShortInt: return "ftShortint";
        case FieldType::Byte: return "ftByte";
        case FieldType::SmallInt: return "ftSmallint";
        case FieldType::Word: return "ftWord";
        case FieldType::Integer: return "ftInteger";
        case FieldType::LongWord: return "ftLongWord";
        case FieldType::LargeInt: return "ftLargeint";
        case FieldType::AutoInc: return "ftAutoInc";
        case FieldType::Boolean: return "ftBoolean";
        case FieldType::Float: return "ftFloat";
        case FieldType::Single: return "ftSingle";
        case FieldType::Extended: return "ftExtended";
        case FieldType::Currency: return "ftCurrency";
        case FieldType::BCD: return "ftBCD";
        case FieldType::FMTBcd: return "ftFMTBcd";
        case FieldType::Date: return "ftDate";
        case FieldType::Time: return "ftTime";
        case FieldType::DateTime: return "ftDateTime";
        case FieldType::TimeStamp: return "ftTimeStamp";
        case FieldType::Bytes: return "ftBytes";
        case FieldType::VarBytes: return "ftVarBytes";
        case FieldType::Blob: return "ftBlob";
        case FieldType::Memo: return "ftMemo";
        case FieldType::WideMemo: return "ftWideMemo";
        case FieldType::Variant: return "ftVariant";
        case FieldType::DataSet: return "ftDataSet";
    }
    // Reached by a value outside the listed enumerators, such as an integer cast to FieldType; it
    // prints like Unknown.
    return "ftUnknown";
}

}  // namespace platform
