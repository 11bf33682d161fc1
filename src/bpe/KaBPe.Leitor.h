// KaBPe.Leitor: TKaBPeLeitor reads values out of an XML text by plain text search, group by
// group, without building a tree: rExtrai cuts a group out of the text of the level above,
// rCampo reads one field of the group cut last. Group tags match with their letter case,
// field tags without it. The text is single-byte (CP1252), as the mirror file stores it;
// texts returned are UTF-8. No DTD, entity definition or external reference is ever
// followed: only the five XML entities, a few named accented letters and "&#x" references
// are decoded. Input above TamanhoMaximo bytes is refused before it is read.
// A reader belongs to one component and is used by one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "bpe/KaBPe.Gerador.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

class TKaBPeLeitor {
public:
    // A mirror is a few kB; anything above this is not one.
    static constexpr size_t TamanhoMaximo = 1024 * 1024;
    // A mirror lists a handful of components and payments; a list longer than this is
    // refused rather than read item by item from the start.
    static constexpr int ItensMaximos = 1000;

    std::string Arquivo;  // the whole text, CP1252
    std::string Grupo;    // the group cut last; rCampo searches in it

    // Loads the file: its lines joined again with CR LF after each. A missing file raises
    // the file-open error; a file above the limit "Arquivo XML acima do limite: " + name.
    bool CarregarArquivo(const std::string& CaminhoArquivo);
    // The same from bytes already in memory (nome only names them in the error).
    bool CarregarTexto(std::string_view bytes, const std::string& nome = {});

    // Cuts the item-th group TagInicio..TagFim (TagFim empty: TagInicio) out of the text of
    // level nivel - 1 (level 0 is the whole text) into Grupo and level nivel (1 to 9);
    // item counts from 1.
    // Returns it, or "" when it is not there.
    std::string rExtrai(int nivel, std::string_view TagInicio, std::string_view TagFim = {},
                        int item = 1);
    // One field of Grupo, converted by Tipo; a field found after the opening tag of
    // TAGparada is not read. tcBoolStr and tcStrOrig raise.
    platform::Variant rCampo(TBPeTipoCampo Tipo, std::string_view TAG, std::string_view TAGparada = {});
    std::string rCampoCNPJCPF(std::string_view TAGparada = {});
    // The value of Atributo ("Id=") in Grupo, after Tag when it also occurs before it.
    std::string rAtributo(std::string_view Atributo, std::string_view Tag = {});

    std::string AsString(std::string_view TAG) { return rCampo(tcStr, TAG).AsString(); }
    int32_t AsInteger(std::string_view TAG) { return rCampo(tcInt, TAG).AsInteger(); }
    platform::Currency AsCurrency(std::string_view TAG) { return rCampo(tcDe2, TAG).AsCurrency(); }
    platform::TDateTime AsDate(std::string_view TAG) { return rCampo(tcDat, TAG).AsDateTime(); }
    platform::TDateTime AsDateTime(std::string_view TAG) { return rCampo(tcDatHor, TAG).AsDateTime(); }

private:
    std::array<std::string, 10> niveis_;
};

// 1-based position of the last occurrence of SubStr in S; 0 when absent (or SubStr empty).
int PosLast(std::string_view SubStr, std::string_view S);
// The decoding of a read value (single-byte in and out): the XML entities, "&amp;" first,
// then every "&#x..;" reference as the bytes its hex digits give two by two; trimmed.
std::string DecodificarTextoXML(std::string_view texto);
