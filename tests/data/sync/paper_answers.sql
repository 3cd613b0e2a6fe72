-- The candidate's answer database of the paper text test: two single
-- choices (one unanswered), a multiple choice, a true/false answer with a
-- carriage return, two operation questions (Word with two answer-file
-- rows, Excel without one), and rules, one without question and one with
-- an empty question reference.
insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_interactionType,
  Zizezizidi_AssessmentItem_answer,Zizezizidi_AssessmentItem_score) values
 ('A1B2C3D4-0000-0000-0000-00000000000E',5,'Word答案&<b>',8.5),
 ('A1B2C3D4-0000-0000-0000-00000000000B',1,'',0),
 ('A1B2C3D4-0000-0000-0000-00000000000C',2,'A,C',3),
 ('A1B2C3D4-0000-0000-0000-00000000000F',7,'',10),
 ('A1B2C3D4-0000-0000-0000-00000000000A',1,'B',2),
 ('A1B2C3D4-0000-0000-0000-00000000000D',3,'T' || char(13) || 'F',1);
insert into Zizezizidi_RUDMaterial(Zizezizidi_RUDMaterial_content,FK_Zizezizidi_AssessmentItem_RUDMaterial_Guid) values
 ('old','A1B2C3D4-0000-0000-0000-00000000000E'),
 ('  <answer>甲&乙~~~???</answer>' || char(13) || char(10),'A1B2C3D4-0000-0000-0000-00000000000E');
insert into Zizezizidi_RUDRuleItem(Zizezizidi_RUDRuleItem_guid,Zizezizidi_RUDRuleItem_argv,
  FK_Zizezizidi_AssessmentItem_RUDRuleItem_Guid) values
 ('r4000000-0000-0000-0000-000000000004','line1' || char(13) || 'line2','A1B2C3D4-0000-0000-0000-00000000000F'),
 ('r1000000-0000-0000-0000-000000000001','a<b&c','A1B2C3D4-0000-0000-0000-00000000000E'),
 ('r3000000-0000-0000-0000-000000000003','x',null),
 ('r5000000-0000-0000-0000-000000000005','y','');
